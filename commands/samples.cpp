/*
 * Keeps a scrambled record of the sample files' paths in the settings and loads the files it names
 * into the list. Building the record joins the paths with "|" and encodes them; reading it decodes
 * with the same key and splits at "|". Both directions share one byte-shifting routine. The
 * loading command adds the recorded paths that still exist and are not yet listed.
 */
#include "commands/samples.h"

#include "engine/errors.h"
#include "engine/paths.h"
#include "filelist/filelistview.h"
#include "filelist/folders.h"
#include "shell/mainwindow.h"
#include "shell/prompts.h"
#include "shell/settingsstore.h"

namespace corvane {

namespace {

QString shift(const QString& text, const QString& key, int direction)
{
    // Counts UTF-16 units before the conversion to bytes: 32,767 pass, 32,768 throw.
    if (text.size() > 32767)
        throw Failure(QStringLiteral("Overflow"));
    const QByteArray keyBytes = key.toUtf8();
    if (keyBytes.isEmpty())
        return text;
    // Scrambled text is one Latin-1 character per byte; plain text is UTF-8 bytes.
    const QByteArray bytes = direction > 0 ? text.toUtf8() : text.toLatin1();
    QByteArray out;
    out.reserve(bytes.size());
    qsizetype p = 0;
    for (const char byte : bytes) {
        yieldToWindowSystem();
        const int c = uchar(byte);
        const int k = uchar(keyBytes[p]);
        p = (p + 1) % keyBytes.size();
        // Encoding byte 200 with key byte 100 gives 300, which wraps to 45; decoding gives 45 -
        // 100 = -55, which wraps back to 200. The step is 255, not 256, so results stay within 1
        // to 255 and no zero byte comes out.
        int v = c + direction * k;
        if (v > 255)
            v -= 255;
        if (v <= 0)
            v += 255;
        out.append(char(v));
    }
    return direction > 0 ? QString::fromLatin1(out) : QString::fromUtf8(out);
}

} // namespace

QString ShiftEncode(const QString& text, const QString& key)
{
    return shift(text, key, +1);
}

// Needs the whole encoded text and the same key, because the key position starts at the first byte
// on every call.
QString ShiftDecode(const QString& text, const QString& key)
{
    return shift(text, key, -1);
}

void BuildSampleSnapshot(SettingsStore& settings, const QString& programFolder)
{
    QString text;
    for (const QString& name : ListFolderFiles(programFolder + QStringLiteral("/Samples"), QStringLiteral("*.*")))
        text += programFolder + QStringLiteral("/Samples/") + name + u'|';
    if (!text.isEmpty())
        text.chop(1);
    // A text over the length limit throws while it is being encoded, before the write, so the
    // earlier record stays.
    settings.WriteSetting(QStringLiteral("Snapshot"), ShiftEncode(text, kScrambleKey));
}

QStringList recordedSamplePaths(const SettingsStore& settings)
{
    if (!settings.contains(QStringLiteral("Snapshot")))
        return {};
    const QString plain = ShiftDecode(settings.ReadSetting(QStringLiteral("Snapshot")), kScrambleKey);
    // Splitting an empty string would give a list with one empty path instead of an empty list.
    if (plain.isEmpty())
        return {};
    return plain.split(u'|');
}

void MainWindow::loadSamples()
{
    Procedure proc(QString::fromUtf16(location::loadSamples), &prompts());
    // The whole loading is one step: a failure skips the rest, the question included.
    proc.step(100, [&] {
        for (const QString& path : recordedSamplePaths(settings())) {
            if (FileExists(path) && !m_fileList->IsInList(path))
                m_fileList->addEntry(path);
        }
        if (prompts().askYesNo(QStringLiteral("Would you like this software to open the folder where these sample "
                                              "files are stored (so that you can view them before working with them)?")))
            prompts().openFolder(programFolder() + QStringLiteral("/Samples/"));
    });
}

} // namespace corvane
