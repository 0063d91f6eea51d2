/*
 * Builds the merged client settings and answers single values from one copy kept for the whole
 * process.
 */
#include "ClientIniParams.h"

#include "Utils.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <optional>

namespace Zelkan {

TClientIniParams::TClientIniParams(const TIniFile &ini)
{
    if (!ini.HasSections()) {
        add(ini.LinesWithoutSection());
        return;
    }
    add(ini.SectionValues(QStringLiteral("COMMON")));
    add(ini.SectionValues(QStringLiteral("SERVER")));
    // The mode is read after COMMON and SERVER are merged, so "ServerMode" may come from either
    // section.
    QString mode = Value(QStringLiteral("ServerMode")).toUpper();
    if (mode.isEmpty() && ini.SectionExists(QStringLiteral("CORBA"))) {
        mode = QStringLiteral("CORBA");
        add({ QStringLiteral("ServerMode=CORBA") });
    }
    if (!mode.isEmpty())
        add(ini.SectionValues(mode));
}

// Binary insertion keeps the list sorted by whole line, ignoring case. A line equal to one already
// there, ignoring case, is dropped, so "a=1" and "A=1" keep only the first, while "a=1" and "a=2"
// both stay.
void TClientIniParams::add(const QStringList &entries)
{
    for (const QString &entry : entries) {
        const auto place = std::lower_bound(m_entries.begin(), m_entries.end(), entry,
            [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        if (place == m_entries.end() || place->compare(entry, Qt::CaseInsensitive) != 0)
            m_entries.insert(place, entry);
    }
}

QString GetClientIniParam(const QString &Name)
{
    static std::optional<TClientIniParams> params;
    if (!params) {
        // Set to an empty list first, so that if Load raises, `params` is already filled and later
        // calls answer empty text instead of retrying.
        params.emplace(TIniFile::FromText(QString())); // stays empty when reading fails
        if (!IniFileName.isEmpty()) {
            const QString fileName = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(IniFileName);
            params.emplace(TIniFile::Load(fileName));
        }
    }
    return params->Value(Name);
}

} // namespace Zelkan
