/*
 * Records the sample files' paths in one scrambled setting and reads them back as a list. The
 * paths are joined with "|", shifted byte by byte with a repeating key, and restored by the
 * opposite shift and a split. Writer and reader must therefore agree on key, separator and setting
 * name.
 */
#include "commands/samplesnapshot.h"

#include "engine/base/eventyield.h"
#include "engine/base/failure.h"
#include "engine/files/fileadding.h"
#include "engine/files/folderwalk.h"
#include "services/settingkeys.h"
#include "services/settingsstore.h"

namespace corvane {

namespace {

QString shift(const QString& text, const QString& key, int direction)
{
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
        // The key repeats: with a key of 8 bytes, the ninth text byte is shifted by the first key
        // byte again.
        p = (p + 1) % keyBytes.size();
        // Byte 195 with key byte 109 encodes to 304, wrapped to 49; decoding gives -60, wrapped
        // back to 195. Zero is wrapped too, so each output byte lies in 1 to 255.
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

QString shiftEncode(const QString& text, const QString& key)
{
    return shift(text, key, +1);
}

QString shiftDecode(const QString& text, const QString& key)
{
    return shift(text, key, -1);
}

void buildSampleSnapshot(SettingsStore& settings, const QString& programFolder)
{
    QString text;
    for (const QString& name : listFolderFiles(programFolder + QStringLiteral("/Samples"), QStringLiteral("*.*")))
        text += programFolder + QStringLiteral("/Samples/") + name + u'|';
    // Drops the last separator, which would otherwise read back as an extra empty path.
    if (!text.isEmpty())
        text.chop(1);
    settings.writeSetting(QString::fromUtf16(settingKey::snapshot), shiftEncode(text, kSnapshotKey));
}

QStringList recordedSamplePaths(const SettingsStore& settings)
{
    if (!settings.contains(QString::fromUtf16(settingKey::snapshot)))
        return {};
    const QString plain = shiftDecode(settings.readSetting(QString::fromUtf16(settingKey::snapshot)), kSnapshotKey);
    // An empty sample folder is recorded as empty text; splitting that would give one empty path.
    if (plain.isEmpty())
        return {};
    return plain.split(u'|');
}

} // namespace corvane
