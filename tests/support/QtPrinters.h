#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <ostream>

// Lets test failures show Qt texts as text rather than as bytes.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList &list, std::ostream *out)
{
    *out << '[' << list.join(QStringLiteral("|")).toStdString() << ']';
}

inline void PrintTo(const std::optional<QString> &text, std::ostream *out)
{
    if (text)
        PrintTo(*text, out);
    else
        *out << "nothing";
}
