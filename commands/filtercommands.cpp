#include "engine/errors.h"
#include "shell/controls.h"
#include "shell/form1.h"
#include "shell/prompts.h"

namespace corvane {

void Form1::PushButton10_Click()
{
    Procedure proc(QString::fromUtf16(location::jpgExample), &prompts());
    if (proc.test(100, [&] { return Check1->isChecked(); }))
        proc.step(102, [&] { Text2->setText(QStringLiteral("Megapixels,Image Size,Lens Model")); });
}

void Form1::PushButton9_Click()
{
    Procedure proc(QString::fromUtf16(location::mp3Example), &prompts());
    if (proc.test(100, [&] { return Check1->isChecked(); }))
        proc.step(102, [&] { Text2->setText(QStringLiteral("Genre, File Name, Id3 Size")); });
}

void Form1::PushButton2_Click()
{
    Procedure proc(QString::fromUtf16(location::clearFilter), &prompts());
    if (proc.test(100, [&] { return !Check1->isChecked(); }))
        return;
    if (proc.test(102, [&] { return Text2->text().size() < 100; })) {
        proc.step(104, [&] { Text2->setText(QString()); });
        return;
    }
    bool yes = false;
    proc.step(106, [&] { yes = prompts().askYesNo(QStringLiteral("Are you sure you want to clear this textbox?")); });
    proc.step(108, [&] {
        if (yes)
            Text2->setText(QString());
    });
}

} // namespace corvane
