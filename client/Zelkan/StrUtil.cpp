/*
 * Small helpers over QStringList: joining, case-insensitive search, splitting and line-break
 * conversion.
 */
#include "StrUtil.h"

namespace Zelkan {

QString ArrayToString(const TStringArray &array, const QString &separator)
{
    QString result;
    for (const QString &element : array) {
        if (!result.isEmpty())
            result += separator;
        result += element;
    }
    return result;
}

void AddArrayString(TStringArray &array, const QString &text)
{
    array.append(text);
}

int ArrayFind(const TStringArray &array, const QString &text)
{
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (array.at(i).compare(text, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

TStringArray StrToStrArray(const QString &text, QChar delimiter)
{
    // This is checked first because QString::split of an empty text would give one empty element.
    if (text.isEmpty())
        return {};
    return text.split(delimiter, Qt::KeepEmptyParts);
}

bool StartsWith(const QString &text, const QString &prefix)
{
    return text.startsWith(prefix, Qt::CaseSensitive);
}

QString NormalizeLineBreaks(const QString &text)
{
    // With no line feed the text itself is returned and no copy is built.
    if (!text.contains(QLatin1Char('\n')))
        return text;
    QString result;
    result.reserve(text.size() + text.size() / 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // At i == 0 there is no previous character, so a leading line feed also gets its CR;
        // a\nb\r\nc becomes a\r\nb\r\nc.
        if (text.at(i) == QLatin1Char('\n') && (i == 0 || text.at(i - 1) != QLatin1Char('\r')))
            result += QLatin1Char('\r');
        result += text.at(i);
    }
    return result;
}

} // namespace Zelkan
