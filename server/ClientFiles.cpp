/*
 * Keeps the list of files under the reference client folder, read once at construction as relative
 * names with backslashes, and serves two uses of it. Compare checks a client's listing against
 * that list under the resource masks and produces copy and delete instructions. Part reads a file
 * in chunks after resolve has matched the requested name to an entry of the list. Names are
 * compared without regard to letter case, and parts() normalises both separators wherever names
 * are compared.
 */
#include "ClientFiles.h"

#include "NStringUtils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

namespace {

// Both separators count and empty parts are dropped, so "\a//b" and "a\b" give the same two parts.
QStringList parts(const QString &path)
{
    QString normal = path;
    normal.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return normal.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

QString fileTime(const QFileInfo &info)
{
    return Zelkan::DateTimeToNString(Zelkan::FromQDateTime(info.lastModified()));
}

} // namespace

bool MatchesMask(const QString &name, const QString &mask)
{
    const QStringList nameParts = parts(name);
    const QStringList maskParts = parts(mask);
    // A mask matches only names with the same number of parts: "bin\*.dll" matches "BIN\x.DLL" but
    // not "bin\sub\x.dll".
    if (nameParts.size() != maskParts.size())
        return false;
    for (qsizetype i = 0; i < maskParts.size(); ++i) {
        QString pattern;
        // Every character other than "*" and "?" is escaped, so characters with meaning in regular
        // expressions match themselves.
        for (const QChar c : maskParts[i])
            pattern += c == QLatin1Char('*') ? QStringLiteral(".*")
                : c == QLatin1Char('?')      ? QStringLiteral(".")
                                             : QRegularExpression::escape(QString(c));
        const QRegularExpression re(
            QRegularExpression::anchoredPattern(pattern), QRegularExpression::CaseInsensitiveOption);
        if (!re.match(nameParts[i]).hasMatch())
            return false;
    }
    return true;
}

TClientFiles::TClientFiles(const QString &folder)
    : m_folder(QDir(folder).absolutePath())
{
    // Files added to the folder later are not seen; QDir::Hidden includes hidden files in the
    // scan.
    QDirIterator it(m_folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        m_files << QDir(m_folder).relativeFilePath(it.next()).replace(QLatin1Char('/'), QLatin1Char('\\'));
    m_files.sort(Qt::CaseInsensitive);
}

QList<TClientFiles::TInstruction> TClientFiles::Compare(
    const QList<TClientFile> &clientFiles, const QStringList &masks) const
{
    const auto covered = [&](const QString &name) {
        return std::any_of(masks.begin(), masks.end(), [&](const QString &mask) { return MatchesMask(name, mask); });
    };
    QList<TInstruction> instructions;
    for (const QString &name : m_files) {
        if (!covered(name))
            continue;
        const QFileInfo info(QDir(m_folder).filePath(QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'))));
        const auto held = std::find_if(clientFiles.begin(), clientFiles.end(), [&](const TClientFile &file) {
            return parts(file.Name).join(QLatin1Char('\\')).compare(name, Qt::CaseInsensitive) == 0;
        });
        // Times are compared to the second: file systems keep them at different precision.
        const bool same
            = held != clientFiles.end() && held->Size == info.size() && held->Time.left(19) == fileTime(info).left(19);
        if (!same)
            instructions.append({ QStringLiteral("copy"), name });
    }
    // Client names are normalised before comparing, so a client path written with "/" still
    // matches its reference entry.
    for (const TClientFile &file : clientFiles) {
        const QString name = parts(file.Name).join(QLatin1Char('\\'));
        const bool inReference = std::any_of(m_files.begin(), m_files.end(),
            [&](const QString &reference) { return reference.compare(name, Qt::CaseInsensitive) == 0; });
        if (!inReference && covered(name))
            instructions.append({ QStringLiteral("delete"), name });
    }
    return instructions;
}

QString TClientFiles::resolve(const QString &name) const
{
    const QStringList nameParts = parts(name);
    // Names containing ":" or a "." or ".." part are refused. Only names present in the list are
    // returned, in their stored spelling, so only files found by the scan at construction can be
    // opened.
    if (nameParts.isEmpty() || name.contains(QLatin1Char(':')))
        return {};
    for (const QString &part : nameParts) {
        if (part == QLatin1String("..") || part == QLatin1String("."))
            return {};
    }
    for (const QString &reference : m_files) {
        if (reference.compare(nameParts.join(QLatin1Char('\\')), Qt::CaseInsensitive) == 0)
            return QDir(m_folder).filePath(QString(reference).replace(QLatin1Char('\\'), QLatin1Char('/')));
    }
    return {};
}

bool TClientFiles::Part(
    const QString &name, qint64 offset, qint64 maxSize, QByteArray &bytes, bool &finished, QString &time) const
{
    const QString path = resolve(name);
    QFile file(path);
    if (path.isEmpty() || offset < 0 || maxSize <= 0 || !file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return false;
    bytes = file.read(maxSize);
    // For a 1000-byte file, offset 800 and maxSize 500 read 200 bytes and set finished.
    finished = offset + bytes.size() >= file.size();
    time = fileTime(QFileInfo(path));
    return true;
}
