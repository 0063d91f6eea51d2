/*
 * Turns ini text into a list of entries before any header and an ordered list of named sections,
 * each holding its normalized entries. Load reads the file's bytes and decodes them, then FromText
 * does all the parsing; SectionExists and SectionValues look sections up through find.
 */
#include "IniFile.h"

#include "AnsiCodec.h"
#include "Exceptions.h"

#include <QFile>
#include <QStringDecoder>

namespace Zelkan {

namespace {

QString decode(const QByteArray &bytes)
{
    // The decoder records whether any byte sequence was invalid, so the whole buffer is decoded
    // first. One bad byte anywhere sends the entire file through FromAnsi.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    return utf8.hasError() ? FromAnsi(bytes) : text;
}

} // namespace

TIniFile TIniFile::Load(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    return FromText(decode(file.readAll()));
}

TIniFile TIniFile::FromText(const QString &text)
{
    TIniFile ini;
    // New lines go to the preamble until the first header. The pointer is taken again after every
    // append, because appending to m_sections may move the earlier sections.
    QStringList *entries = &ini.m_preamble;
    // Splitting on '\n' alone is enough for CRLF files: trimmed() then drops the '\r'.
    for (const QString &rawLine : text.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // "[ Main ]" becomes the section "Main". A repeated name adds a second section, but
            // find returns the first, so SectionValues never reaches the later one's entries.
            ini.m_sections.append({ line.mid(1, line.size() - 2).trimmed(), {} });
            entries = &ini.m_sections.last().Entries;
            continue;
        }
        // Only the first "=" splits, so "a = b = c" is kept as "a=b = c". A line without "=" is
        // kept whole.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        entries->append(
            equals < 0 ? line : line.left(equals).trimmed() + QLatin1Char('=') + line.mid(equals + 1).trimmed());
    }
    return ini;
}

const TIniFile::Section *TIniFile::find(const QString &section) const
{
    for (const Section &s : m_sections) {
        if (s.Name.compare(section, Qt::CaseInsensitive) == 0)
            return &s;
    }
    return nullptr;
}

bool TIniFile::SectionExists(const QString &section) const
{
    return find(section) != nullptr;
}

QStringList TIniFile::SectionValues(const QString &section) const
{
    const Section *found = find(section);
    return found ? found->Entries : QStringList();
}

QString ValueOfName(const QStringList &entries, const QString &name)
{
    for (const QString &entry : entries) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        // Entry names are compared without regard to case, and the first matching entry wins.
        if (equals >= 0 && entry.left(equals).compare(name, Qt::CaseInsensitive) == 0)
            return entry.mid(equals + 1);
    }
    return {};
}

} // namespace Zelkan
