#include "engine/workbook/columnwidth.h"

#include <QChar>

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

// Advance widths of Liberation Sans (metric-compatible with Arial) for U+0020..U+00FF,
// in units of 1/2048 em.
constexpr short kAdvance[224] = {
    569, 569, 727, 1139, 1139, 1821, 1366, 391, 682, 682, 797, 1196, 569, 682, 569, 569,
    1139, 1139, 1139, 1139, 1139, 1139, 1139, 1139, 1139, 1139, 569, 569, 1196, 1196, 1196, 1139,
    2079, 1366, 1366, 1479, 1479, 1366, 1251, 1593, 1479, 569, 1024, 1366, 1139, 1706, 1479, 1593,
    1366, 1593, 1479, 1366, 1251, 1479, 1366, 1933, 1366, 1366, 1251, 569, 569, 569, 961, 1139,
    682, 1139, 1139, 1024, 1139, 1139, 569, 1139, 1139, 455, 455, 1024, 455, 1706, 1139, 1139,
    1139, 1139, 682, 1024, 569, 1139, 1024, 1479, 1024, 1024, 1024, 684, 532, 684, 1196, 748,
    748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748,
    748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748,
    569, 682, 1139, 1139, 1139, 1139, 532, 1139, 682, 1509, 758, 1139, 1196, 682, 1509, 1131,
    819, 1124, 682, 682, 682, 1180, 1100, 569, 682, 682, 748, 1139, 1708, 1708, 1708, 1251,
    1366, 1366, 1366, 1366, 1366, 1366, 2048, 1479, 1366, 1366, 1366, 1366, 569, 569, 569, 569,
    1479, 1479, 1593, 1593, 1593, 1593, 1593, 1196, 1593, 1479, 1479, 1479, 1479, 1366, 1366, 1251,
    1139, 1139, 1139, 1139, 1139, 1139, 1821, 1024, 1139, 1139, 1139, 1139, 569, 569, 569, 569,
    1139, 1139, 1139, 1139, 1139, 1139, 1139, 1124, 1251, 1139, 1139, 1139, 1139, 1024, 1139, 1024,
};

constexpr double kPixelsPerEm = 10.0 * 96.0 / 72.0; // Arial 10 at 96 dpi
constexpr double kDigitPixels = 7.0;                // the widest digit, as the format counts

int advance(char32_t c)
{
    if (c >= 0x20 && c <= 0xFF)
        return kAdvance[c - 0x20];
    if (c < 0x20)
        return 0;
    // East Asian wide letters take a full em; other letters about a digit.
    if ((c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3)
        || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0x1F300 && c <= 0x1FAFF)
        || (c >= 0x20000 && c <= 0x3FFFD))
        return 2048;
    return 1139;
}

} // namespace

double textWidthPixels(QStringView text)
{
    qint64 units = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            c = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        units += advance(c);
    }
    return units * kPixelsPerEm / 2048.0;
}

int fittedColumnWidth(double pixels)
{
    // A column shows (width x 7 + 5) pixels; the text gets a margin of a few pixels.
    const double characters = std::ceil(pixels + 7.0 - 5.0) / kDigitPixels;
    return std::min(255 * 256, static_cast<int>(std::lround(characters * 256.0)));
}

} // namespace corvane
