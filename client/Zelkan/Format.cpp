/*
 * Formats values into text and parses integers, raising EConvertError on bad input. Format reads a
 * pattern in which each directive has the shape %[index:][-][width][.precision]type, with type one
 * of d, u, x, f, n, e, g or s. Directives take their arguments in order unless an index resets the
 * position, and any width or precision given as "*" takes the next argument. TryStrToInt does the
 * strict 32-bit parsing, StrToInt raises EConvertError on failure, and StrToIntDef returns a
 * fallback instead.
 */
#include "Format.h"

#include "Exceptions.h"

#include <cmath>
#include <limits>

namespace Zelkan {

namespace {

[[noreturn]] void raiseInvalidFormat(const QString &format)
{
    throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(format));
}

bool isIntegral(const QVariant &v)
{
    // Only these integer types count; bool, char and the floating types are rejected for d, u, x
    // and "*".
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool isNumeric(const QVariant &v)
{
    return isIntegral(v) || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

// A space is put before each digit that leaves a multiple of three after it: "1234567" has seven
// digits, and spaces go before indexes 1 and 4, giving "1 234 567".
QString groupThousands(const QString &digits)
{
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += QLatin1Char(' ');
        out += digits.at(i);
    }
    return out;
}

// The exponent form the platform writes: one digit, the fraction, "E", a sign and at
// least three exponent digits (1.5E+003).
QString formatExponent(double value, int precision)
{
    // Precision counts significant digits, so one of them goes before the point. For example, 1500
    // with precision 3 becomes "1.50E+03" and then, after padding, "1.50E+003".
    QString text = QString::number(value, 'E', qMax(precision - 1, 0));
    const qsizetype e = text.indexOf(QLatin1Char('E'));
    if (e < 0)
        return text; // inf or nan
    QString exponent = text.mid(e + 2);
    while (exponent.size() < 3)
        exponent.prepend(QLatin1Char('0'));
    return text.left(e + 2) + exponent;
}

QString formatGeneral(double value, int precision)
{
    // Qt's lowercase exponent is rewritten in uppercase with at least two digits, so 1e20 becomes
    // "1E+20".
    QString text = QString::number(value, 'g', precision);
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    if (e < 0)
        return text;
    QString exponent = text.mid(e + 2);
    while (exponent.size() < 2)
        exponent.prepend(QLatin1Char('0'));
    return text.left(e).toUpper() + QLatin1Char('E') + text.at(e + 1) + exponent;
}

} // namespace

QString Format(const QString &format, const QVariantList &args)
{
    QString out;
    qsizetype argIndex = 0;
    const qsizetype n = format.size();
    qsizetype i = 0;

    // Takes the argument at the running position and advances it; running past the end of the list
    // raises the format error.
    auto nextArg = [&]() -> const QVariant & {
        if (argIndex >= args.size())
            raiseInvalidFormat(format);
        return args.at(argIndex++);
    };
    // A "*" consumes an integral argument as the number. Otherwise the digits are read. With
    // neither, it returns false and leaves the position unchanged.
    auto readNumber = [&](int &number) -> bool {
        if (i < n && format.at(i) == QLatin1Char('*')) {
            const QVariant &v = nextArg();
            if (!isIntegral(v))
                raiseInvalidFormat(format);
            number = v.toInt();
            ++i;
            return true;
        }
        const qsizetype start = i;
        while (i < n && format.at(i).isDigit())
            ++i;
        if (i == start)
            return false;
        number = format.mid(start, i - start).toInt();
        return true;
    };

    while (i < n) {
        const QChar c = format.at(i++);
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        // "%%" writes a single percent sign and consumes no argument.
        if (i < n && format.at(i) == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        bool leftAlign = false;
        int width = -1;
        int precision = -1;
        int number = 0;
        if (readNumber(number)) {
            // A number followed by ":" is an argument index, not a width. For example, "%1:s"
            // formats args[1], and later directives continue from args[2]. A width may follow the
            // colon, and a "-" after it is handled by the branch below, as in "%0:-8s".
            if (i < n && format.at(i) == QLatin1Char(':')) {
                argIndex = number;
                ++i;
                if (readNumber(number))
                    width = number;
            } else {
                width = number;
            }
        }
        if (width < 0) {
            // Without an index, "-" comes before the width, as in "%-8s", which pads on the right.
            if (i < n && format.at(i) == QLatin1Char('-')) {
                leftAlign = true;
                ++i;
            }
            if (readNumber(number))
                width = number;
        }
        if (i < n && format.at(i) == QLatin1Char('.')) {
            ++i;
            // A "." with no number after it means precision 0.
            if (!readNumber(precision))
                precision = 0;
        }
        if (i >= n)
            raiseInvalidFormat(format);
        // The type letter is lowercased, so "%D" and "%d" are the same.
        const QChar type = format.at(i++).toLower();
        const QVariant &arg = nextArg();
        QString piece;
        switch (type.unicode()) {
        case 'd':
        case 'u':
        case 'x': {
            if (!isIntegral(arg))
                raiseInvalidFormat(format);
            // For d, the magnitude is padded to the precision and the sign is added afterwards: -5
            // with "%.3d" gives "-005". The u type takes the low 32 bits, and x writes uppercase
            // hex.
            const qlonglong value = arg.toLongLong();
            if (type == QLatin1Char('x'))
                piece = QString::number(static_cast<qulonglong>(value), 16).toUpper();
            else if (type == QLatin1Char('u'))
                piece = QString::number(static_cast<quint32>(value));
            else
                piece = QString::number(qAbs(value));
            while (precision > 0 && piece.size() < precision)
                piece.prepend(QLatin1Char('0'));
            if (type == QLatin1Char('d') && value < 0)
                piece.prepend(QLatin1Char('-'));
            break;
        }
        case 'f':
        case 'n':
        case 'e':
        case 'g': {
            if (!isNumeric(arg))
                raiseInvalidFormat(format);
            const double value = arg.toDouble();
            if (type == QLatin1Char('e')) {
                piece = formatExponent(value, precision < 0 ? 15 : precision);
            } else if (type == QLatin1Char('g')) {
                piece = formatGeneral(value, precision < 0 ? 15 : precision);
            } else {
                // f and n default to 2 decimals. n then groups the integer part, with the sign set
                // aside: 1234567.891 with "%n" gives "1 234 567.89".
                piece = QString::number(value, 'f', precision < 0 ? 2 : precision);
                if (type == QLatin1Char('n') && std::isfinite(value)) {
                    const bool negative = piece.startsWith(QLatin1Char('-'));
                    if (negative)
                        piece.remove(0, 1);
                    const qsizetype point = piece.indexOf(QLatin1Char('.'));
                    const QString whole = point < 0 ? piece : piece.left(point);
                    piece = groupThousands(whole) + (point < 0 ? QString() : piece.mid(point));
                    if (negative)
                        piece.prepend(QLatin1Char('-'));
                }
            }
            break;
        }
        case 's':
            if (!arg.canConvert<QString>())
                raiseInvalidFormat(format);
            piece = arg.toString();
            // For s, the precision is a maximum length and cuts the text.
            if (precision >= 0)
                piece.truncate(precision);
            break;
        default:
            raiseInvalidFormat(format);
        }
        // The width only pads, with spaces, and never shortens: "%5d" with 42 gives "   42".
        if (width > piece.size())
            piece = leftAlign ? piece.leftJustified(width) : piece.rightJustified(width);
        out += piece;
    }
    return out;
}

bool TryStrToInt(const QString &text, qint32 &value)
{
    qsizetype i = 0;
    // Only leading spaces are skipped. Any other character, trailing ones included, makes parsing
    // fail, as does a sign with no digits after it.
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    if (i >= text.size())
        return false;
    qint64 magnitude = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return false;
        magnitude = magnitude * 10 + (c - u'0');
        // The limit is one above qint32's maximum so that "-2147483648" parses, while the check
        // after the loop rejects "2147483648". Stopping here also keeps long digit strings from
        // overflowing the 64-bit sum.
        if (magnitude > qint64(std::numeric_limits<qint32>::max()) + 1)
            return false;
    }
    const qint64 result = negative ? -magnitude : magnitude;
    if (result > std::numeric_limits<qint32>::max())
        return false;
    value = static_cast<qint32>(result);
    return true;
}

qint32 StrToInt(const QString &text)
{
    qint32 value = 0;
    if (!TryStrToInt(text, value))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

qint32 StrToIntDef(const QString &text, qint32 fallback)
{
    qint32 value = 0;
    // Text that is not a valid integer returns the fallback instead of raising.
    return TryStrToInt(text, value) ? value : fallback;
}

} // namespace Zelkan
