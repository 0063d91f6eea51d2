/*
 * Converts exported registry keys to and from a line-based text form. FormatExport writes a header
 * comment, then for each key a bracketed hive\path line followed by one name=data line per value,
 * using quoted and formatValue. ParseExport splits the text into lines, skips blank lines and
 * lines starting with ';', opens a new key at each bracketed line through ParseKeyName, and
 * appends each value line to the last key opened, using unquote and parseValue. The writing and
 * reading helpers mirror each other, so every escape that quoted writes, unquote reads back.
 */
#include "RegExportFormat.h"

using namespace Zelkan;

namespace {

const QString kHeader = QStringLiteral("; Ulmar registry export");

// Escapes only backslash, quote, CR and LF and copies every other character as it is, including
// tabs and non-Latin text; for example a"b becomes "a\"b".
QString quoted(const QString &text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'"':
            out += QLatin1String("\\\"");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        default:
            out += c;
        }
    }
    return out + QLatin1Char('"');
}

// Reads a quoted text starting at `pos`; moves `pos` past the closing quote.
bool unquote(const QString &line, qsizetype &pos, QString &text)
{
    // The opening quote must stand exactly at pos, because nothing before it is skipped.
    if (pos >= line.size() || line.at(pos) != QLatin1Char('"'))
        return false;
    text.clear();
    for (++pos; pos < line.size(); ++pos) {
        const QChar c = line.at(pos);
        if (c == QLatin1Char('"')) {
            ++pos;
            return true;
        }
        if (c != QLatin1Char('\\')) {
            text += c;
            continue;
        }
        // A backslash as the last character leaves the text unterminated, so the read fails.
        if (++pos >= line.size())
            return false;
        const QChar e = line.at(pos);
        text += e == QLatin1Char('r') ? QChar(u'\r') : e == QLatin1Char('n') ? QChar(u'\n') : e;
    }
    // The line ended before a closing quote was found.
    return false;
}

QString formatValue(const TRegValue &value)
{
    switch (value.Type) {
    case TRegDataType::String:
        return quoted(value.Text);
    case TRegDataType::ExpandString:
        return QStringLiteral("expand:") + quoted(value.Text);
    case TRegDataType::Integer:
        // The unsigned cast and the padding to eight lowercase hex digits turn 3 into
        // dword:00000003 and -1 into dword:ffffffff.
        return QStringLiteral("dword:%1").arg(static_cast<quint32>(value.Integer), 8, 16, QLatin1Char('0'));
    case TRegDataType::Binary:
        // toHex(',') joins lowercase byte pairs with commas, for example 01,ab,ff; an empty array
        // gives just "hex:".
        return QStringLiteral("hex:") + QString::fromLatin1(value.Binary.toHex(','));
    }
    return {};
}

bool parseValue(const QString &data, TRegValue &value)
{
    qsizetype pos = 0;
    if (data.startsWith(QLatin1Char('"'))) {
        value = TRegValue::FromString(QString());
        // The closing quote must end the data, so any text after it makes the line fail.
        return unquote(data, pos, value.Text) && pos == data.size();
    }
    if (data.startsWith(QLatin1String("expand:"))) {
        // Skips the seven characters of "expand:", so unquote starts at the opening quote.
        pos = 7;
        value = TRegValue::FromExpandString(QString());
        return unquote(data, pos, value.Text) && pos == data.size();
    }
    if (data.startsWith(QLatin1String("dword:"))) {
        bool ok = false;
        const QString digits = data.mid(6);
        const quint32 number = digits.toUInt(&ok, 16);
        // The unsigned number goes into the signed field, so ffffffff reads back as -1, which
        // reverses formatValue.
        value = TRegValue::FromInteger(static_cast<qint32>(number));
        // Exactly eight digits are required, so dword:3 is refused even though toUInt would accept
        // it.
        return ok && digits.size() == 8;
    }
    if (data.startsWith(QLatin1String("hex:"))) {
        const QString hex = data.mid(4);
        QByteArray bytes;
        // Skipping empty parts lets "hex:" give an empty value; every other part must be exactly
        // two hex digits.
        for (const QString &part : hex.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            const uint byte = part.toUInt(&ok, 16);
            if (!ok || part.size() != 2)
                return false;
            bytes.append(static_cast<char>(byte));
        }
        value = TRegValue::FromBinary(bytes);
        return true;
    }
    return false;
}

} // namespace

bool ParseKeyName(const QString &name, THive &hive, QString &path)
{
    // Splits at the first backslash. The part before it names the hive and is compared
    // case-insensitively, and the rest is the path; "HKCU" alone gives an empty path, the root of
    // the hive.
    const qsizetype separator = name.indexOf(QLatin1Char('\\'));
    const QString root = (separator < 0 ? name : name.left(separator)).toUpper();
    path = separator < 0 ? QString() : name.mid(separator + 1);
    if (root == QLatin1String("HKCU") || root == QLatin1String("HKEY_CURRENT_USER"))
        hive = THive::CurrentUser;
    else if (root == QLatin1String("HKLM") || root == QLatin1String("HKEY_LOCAL_MACHINE"))
        hive = THive::LocalMachine;
    else
        return false;
    return true;
}

QString FormatExport(const QList<TExportedKey> &keys)
{
    QString text = kHeader + QLatin1Char('\n');
    for (const TExportedKey &key : keys) {
        // Each key gets a header with a blank line before it, even a key without values.
        text += QStringLiteral("\n[%1\\%2]\n").arg(HiveName(key.Hive), key.Path);
        for (const auto &[name, value] : key.Values)
            text += (name.isEmpty() ? QStringLiteral("@") : quoted(name)) + QLatin1Char('=') + formatValue(value)
                + QLatin1Char('\n');
    }
    return text;
}

QList<TExportedKey> ParseExport(const QString &text)
{
    QList<TExportedKey> keys;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Trimming drops indentation and the CR of CRLF line endings before the line is parsed.
        const QString line = lines.at(i).trimmed();
        const auto fail
            = [&] { throw Exception(QStringLiteral("Строка %1 файла не читается: %2").arg(i + 1).arg(line)); };
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            TExportedKey key;
            // mid(1, size - 2) strips both brackets; a line like "[HKCU" has no closing bracket
            // and fails.
            if (!line.endsWith(QLatin1Char(']')) || !ParseKeyName(line.mid(1, line.size() - 2), key.Hive, key.Path))
                fail();
            keys.append(key);
            continue;
        }
        // A value line that comes before any key header has no key to go to.
        if (keys.isEmpty())
            fail();
        QString name;
        qsizetype pos = 0;
        // After @, pos points straight at the '=', because there is no quoted name to read.
        if (line.startsWith(QLatin1Char('@')))
            pos = 1;
        else if (!unquote(line, pos, name))
            fail();
        TRegValue value;
        // The '=' must follow the name directly, so spaces around it make the line fail.
        if (pos >= line.size() || line.at(pos) != QLatin1Char('=') || !parseValue(line.mid(pos + 1), value))
            fail();
        // Values are kept in file order, and a repeated name is kept as a second entry.
        keys.last().Values.append({ name, value });
    }
    return keys;
}
