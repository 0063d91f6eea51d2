/*
 * Text and path helpers. Base64 encoding splits its output into lines, and decoding skips anything
 * outside the Base64 alphabet. Two functions convert between backslash system paths and
 * forward-slash file-system paths. MD5Hex hashes the UTF-16LE bytes of a text. Each function is
 * independent and keeps no state.
 */
#include "KsFileUtils.h"

#include <QCryptographicHash>

namespace Zelkan {

namespace {

constexpr int kBase64LineLength = 76;

// Returns the 6-bit value of a standard Base64 letter, or -1 so the decoder can skip line breaks,
// blanks and any other character.
int base64Value(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return c - u'A';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 26;
    if (c >= u'0' && c <= u'9')
        return c - u'0' + 52;
    if (c == u'+')
        return 62;
    if (c == u'/')
        return 63;
    return -1;
}

} // namespace

QString BytesToBase64(const QByteArray &bytes)
{
    const QByteArray encoded = bytes.toBase64();
    QString text;
    // The reserve leaves room for a CR LF per full line plus two spare characters.
    text.reserve(encoded.size() + encoded.size() / kBase64LineLength * 2 + 2);
    for (qsizetype start = 0; start < encoded.size(); start += kBase64LineLength) {
        const qsizetype length = qMin<qsizetype>(kBase64LineLength, encoded.size() - start);
        text += QLatin1String(encoded.constData() + start, length);
        // Only full lines get a break. For example, 57 bytes encode to exactly 76 characters, so
        // that line still ends in CR LF; a shorter last line does not.
        if (length == kBase64LineLength)
            text += QLatin1String("\r\n");
    }
    return text;
}

QByteArray Base64ToBytes(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size() * 3 / 4);
    quint32 group = 0;
    int count = 0;
    auto flush = [&] {
        // Two sextets make one byte, three make two; a lone sextet carries no byte.
        if (count >= 2)
            bytes.append(static_cast<char>(group >> (count * 6 - 8)));
        if (count == 3)
            bytes.append(static_cast<char>(group >> 2));
        group = 0;
        count = 0;
    };
    for (const QChar ch : text) {
        if (ch == QLatin1Char('=')) {
            flush();
            continue;
        }
        const int value = base64Value(ch.unicode());
        if (value < 0)
            continue;
        // Each letter shifts in 6 bits; four letters give 24 bits, which are emitted as three
        // bytes from high to low.
        group = (group << 6) | static_cast<quint32>(value);
        if (++count == 4) {
            bytes.append(static_cast<char>(group >> 16));
            bytes.append(static_cast<char>(group >> 8));
            bytes.append(static_cast<char>(group));
            group = 0;
            count = 0;
        }
    }
    flush();
    return bytes;
}

QString NormalizeFileName(const QString &path)
{
    if (path.isEmpty())
        return path;
    QString result = path;
    result.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // The first character is kept out of the replacement so that a network path's leading "\\"
    // survives. A single pass turns three backslashes in a row into two, whereas SingleBackslashes
    // repeats until no pair is left.
    result = result.left(1) + result.mid(1).replace(QLatin1String("\\\\"), QLatin1String("\\"));
    // The size check keeps a lone "\" from being chopped to an empty text. For example, "C:/a//b/"
    // becomes "C:\a\b".
    while (result.size() >= 2 && result.endsWith(QLatin1Char('\\')))
        result.chop(1);
    return result;
}

QString NativePath(const QString &path)
{
    return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString SingleBackslashes(QString path)
{
    while (path.contains(QLatin1String("\\\\")))
        path.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    return path;
}

QString MD5Hex(const QString &text)
{
    QByteArray utf16le;
    utf16le.reserve(text.size() * 2);
    // Each code unit is written low byte first, so "A" hashes as the bytes 0x41 0x00.
    for (const QChar ch : text) {
        utf16le.append(static_cast<char>(ch.unicode() & 0xFF));
        utf16le.append(static_cast<char>(ch.unicode() >> 8));
    }
    return QString::fromLatin1(QCryptographicHash::hash(utf16le, QCryptographicHash::Md5).toHex().toUpper());
}

} // namespace Zelkan
