#include "engine/run/outputnames.h"

#include "engine/base/localtext.h"
#include "engine/base/paths.h"

#include <QCryptographicHash>

#include <algorithm>

namespace corvane {

namespace {

// The longest start of `text` whose bytes fit in `bytes`, never cut inside a character.
QString cutToBytes(const QString& text, qsizetype bytes)
{
    qsizetype used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype units = QChar::isHighSurrogate(text[i].unicode()) && i + 1 < text.size()
                && QChar::isLowSurrogate(text[i + 1].unicode())
            ? 2
            : 1;
        const qsizetype size = encodeLocal(QStringView(text).mid(i, units)).size();
        if (used + size > bytes)
            break;
        used += size;
        i += units;
    }
    return text.left(i);
}

// `stem` + `tail` as a file name of at most kMaxNameBytes bytes, with room left for the
// extension to grow by `growth` bytes: a stem too long is cut and followed by "~" and
// the start of the SHA-1 of the whole stem, so that two long names that begin alike
// still differ.
QString fittedName(const QString& stem, const QString& tail, qsizetype growth)
{
    const qsizetype room = kMaxNameBytes - growth;
    if (encodeLocal(stem + tail).size() <= room)
        return stem + tail;
    const QString mark = u'~'
        + QString::fromLatin1(QCryptographicHash::hash(encodeLocal(stem), QCryptographicHash::Sha1).toHex().left(8));
    return cutToBytes(stem, room - encodeLocal(mark + tail).size()) + mark + tail;
}

QString numbered(const QString& path, int n, qsizetype growth)
{
    const QString name = fileNameOf(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    const qsizetype at = dot > 0 ? dot : name.size();
    return path.left(path.size() - name.size())
        + fittedName(name.left(at), QStringLiteral(" (%1)").arg(n) + name.mid(at), growth);
}

} // namespace

QString OutputNames::resolve(const QString& path, const QString& input)
{
    const QString key = path + QChar(u'\0') + input;
    const auto known = m_resolved.constFind(key);
    if (known != m_resolved.constEnd())
        return *known;
    // Names are told apart by the bytes the file system gets: two texts that make the
    // same name never share an output.
    // Each path counts on from the number it gave last, so that many inputs of one
    // name (folder.jpg, cover.jpg) take time in proportion to their count.
    QString candidate = path;
    if (m_taken.contains(encodeLocal(candidate))) {
        int& n = m_nextNumber[path];
        n = std::max(n, 2);
        do
            candidate = numbered(path, n++, m_extensionGrowth);
        while (m_taken.contains(encodeLocal(candidate)));
    }
    m_taken.insert(encodeLocal(candidate));
    m_resolved.insert(key, candidate);
    return candidate;
}

QString perFileOutputPath(const QString& folder, const QString& input, const QString& extension, qsizetype extensionGrowth)
{
    const QString fileName = fileNameOf(input);
    const QString base = fileName.contains(u'.') ? fileNameOf(stripExtension(input)) + extensionOf(input) : fileName;
    return collapseSeparators(folder + kSeparator + fittedName(base, QStringLiteral("_Metadata") + extension, extensionGrowth));
}

} // namespace corvane
