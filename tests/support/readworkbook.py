#!/usr/bin/python3
"""Reads a workbook back for the tests, with readers independent of Corvane's writer:
xlrd for .xls, the zip and XML of the file itself for .xlsx, read as the format says
(its "_xHHHH_" escapes decoded). Prints JSON for the sheet asked for (default the
first): {"cells": [[...], ...], "widths": {col: width}, "left": [[row, col], ...],
"numbers": [[row, col], ...], "sheets": count}. A number cell reads as the text its
number format shows."""
import json
import re
import sys
import zipfile
import xml.etree.ElementTree as ET


def column_name(index):
    name = ""
    index += 1
    while index:
        index, rest = divmod(index - 1, 26)
        name = chr(65 + rest) + name
    return name


def shown_number(value, format_code):
    """A number as a format of the kind "0", "0.00", "0.00;-0.00", "+0.0;-0.0" or "General"
    shows it."""
    positive, _, negative = format_code.partition(";")
    if value < 0 and negative:
        if negative.lstrip("-") != positive.lstrip("+"):
            raise ValueError("a negative part unlike the positive one: " + format_code)
        return "-" + shown_number(-value, positive.lstrip("+"))
    if positive.startswith("+"):
        return "+" + shown_number(value, positive[1:])
    format_code = positive
    if "." in format_code and set(format_code.split(".", 1)[1]) == {"0"}:
        return "%.*f" % (len(format_code.split(".", 1)[1]), value)
    if format_code == "0":
        return "%.0f" % value
    return repr(value)


def read_xls(path, index):
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True)
    sheet = book.sheet_by_index(index)
    numbers = []

    def text(r, c):
        if sheet.cell_type(r, c) != xlrd.XL_CELL_NUMBER:
            return sheet.cell_value(r, c)
        numbers.append([r, c])
        xf = book.xf_list[sheet.cell_xf_index(r, c)]
        return shown_number(sheet.cell_value(r, c), book.format_map[xf.format_key].format_str)
    cells = [[text(r, c) for c in range(sheet.ncols)] for r in range(sheet.nrows)]
    widths = {str(c): info.width for c, info in sheet.colinfo_map.items()}
    left = []
    for r in range(sheet.nrows):
        for c in range(sheet.ncols):
            if sheet.cell_type(r, c) != xlrd.XL_CELL_EMPTY or sheet.cell_xf_index(r, c) != 15:
                xf = book.xf_list[sheet.cell_xf_index(r, c)]
                if xf.alignment.hor_align == 1:
                    left.append([r, c])
    frozen = sheet.horz_split_pos if sheet.panes_are_frozen else 0
    autofilter = ""
    for name in book.name_obj_list:
        if name.name == "_FilterDatabase" and name.result is not None:
            _, _, rlo, rhi, clo, chi = name.result.value[0].coords
            autofilter = "%s%d:%s%d" % (column_name(clo), rlo + 1, column_name(chi - 1), rhi)
    return {"cells": cells, "widths": widths, "left": left, "numbers": numbers, "sheets": book.nsheets, "frozen": frozen,
            "autofilter": autofilter, "font": book.font_list[book.xf_list[sheet.cell_xf_index(0, 0)].font_index].name
            if sheet.nrows and sheet.ncols else ""}


ESCAPE = re.compile(r"_x([0-9A-Fa-f]{4})_")


def unescape(text):
    return ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), text)


def read_xlsx(path, index):
    ns = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
    with zipfile.ZipFile(path) as z:
        shared = []
        if "xl/sharedStrings.xml" in z.namelist():
            for si in ET.fromstring(z.read("xl/sharedStrings.xml")).findall("m:si", ns):
                shared.append(unescape("".join(t.text or "" for t in si.iter("{%s}t" % ns["m"]))))
        sheets = len([n for n in z.namelist() if re.fullmatch(r"xl/worksheets/sheet\d+\.xml", n)])
        sheet = ET.fromstring(z.read("xl/worksheets/sheet%d.xml" % (index + 1)))
        styles = ET.fromstring(z.read("xl/styles.xml"))
    font_names = [f.find("m:name", ns).get("val") for f in styles.find("m:fonts", ns).findall("m:font", ns)]
    cell_fonts = [int(xf.get("fontId", "0")) for xf in styles.find("m:cellXfs", ns).findall("m:xf", ns)]
    cell_formats = [int(xf.get("numFmtId", "0")) for xf in styles.find("m:cellXfs", ns).findall("m:xf", ns)]
    format_codes = {0: "General", 1: "0", 2: "0.00"}
    if styles.find("m:numFmts", ns) is not None:
        for f in styles.find("m:numFmts", ns).findall("m:numFmt", ns):
            format_codes[int(f.get("numFmtId"))] = f.get("formatCode")
    numbers = []
    pane = sheet.find("m:sheetViews/m:sheetView/m:pane", ns)
    frozen = int(float(pane.get("ySplit", "0"))) if pane is not None and pane.get("state") == "frozen" else 0
    autofilter = sheet.find("m:autoFilter", ns)
    grid = {}
    first_font = ""
    for c in sheet.iter("{%s}c" % ns["m"]):
        if c.get("r") == "A1":
            first_font = font_names[cell_fonts[int(c.get("s", "0"))]]
        ref = c.get("r")
        col = 0
        i = 0
        while ref[i].isalpha():
            col = col * 26 + ord(ref[i]) - 64
            i += 1
        row = int(ref[i:]) - 1
        v = c.find("m:v", ns)
        text = ""
        if c.get("t") == "s" and v is not None:
            text = shared[int(v.text)]
        elif c.get("t") == "inlineStr":
            text = unescape("".join(t.text or "" for t in c.iter("{%s}t" % ns["m"])))
        elif c.get("t") in (None, "n") and v is not None:
            numbers.append([row, col - 1])
            text = shown_number(float(v.text), format_codes.get(cell_formats[int(c.get("s", "0"))], "General"))
        grid[(row, col - 1)] = text
    rows = max((r for r, _ in grid), default=-1) + 1
    cols = max((c for _, c in grid), default=-1) + 1
    cells = [[grid.get((r, c), "") for c in range(cols)] for r in range(rows)]
    return {"cells": cells, "widths": {}, "left": [], "numbers": numbers, "sheets": sheets, "frozen": frozen,
            "autofilter": autofilter.get("ref") if autofilter is not None else "", "font": first_font}


def main():
    path = sys.argv[1]
    index = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    data = read_xlsx(path, index) if path.endswith(".xlsx") else read_xls(path, index)
    json.dump(data, sys.stdout)


if __name__ == "__main__":
    main()
