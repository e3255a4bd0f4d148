#include "engine/errors.h"
#include "filelist/filelistview.h"
#include "shell/form1.h"
#include "shell/prompts.h"

namespace corvane {

void Form1::PushButton7_Click()
{
    Procedure proc(QString::fromUtf16(location::clearList), &prompts());
    proc.step(100, [&] {
        if (!isBusy())
            ListView1->clearEntries();
    });
}

void Form1::PushButton3_Click() { }
void Form1::PushButton4_Click() { }
void Form1::ListView1_OLEDragDrop(const QStringList&) { }

} // namespace corvane
