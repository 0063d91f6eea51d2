#pragma once

#include "ZelkanExport.h"

#include <QString>
#include <QStringList>

namespace Zelkan {

/// A read-only ini file: "[section]" headers and "name=value" lines. Lines are trimmed,
/// blank lines and lines starting with ";" are skipped, and an entry reads back as
/// "name=value" with the blanks around "=" removed. The bytes are read as UTF-8 (with or
/// without BOM) and, when they are not valid UTF-8, as Windows-1251, so files brought
/// from older workstations keep their Cyrillic text. Section names compare without
/// regard to case.
class ZELKAN_EXPORT TIniFile
{
public:
    /// Reads the file; raises EFOpenError when it cannot be read.
    static TIniFile Load(const QString &fileName);
    /// Reads ini text held in memory.
    static TIniFile FromText(const QString &text);

    bool HasSections() const { return !m_sections.isEmpty(); }
    bool SectionExists(const QString &section) const;
    /// The entries of a section, in file order; empty for a missing section.
    QStringList SectionValues(const QString &section) const;
    /// The entries before the first section header (all of them in a file without sections).
    QStringList LinesWithoutSection() const { return m_preamble; }

private:
    struct Section
    {
        QString Name;
        QStringList Entries;
    };
    const Section *find(const QString &section) const;

    QStringList m_preamble;
    QList<Section> m_sections;
};

/// The value of an entry "name=value" in a list, by name without regard to case: the text
/// after the first "="; empty when no entry has that name.
ZELKAN_EXPORT QString ValueOfName(const QStringList &entries, const QString &name);

} // namespace Zelkan
