#pragma once

#include "IniFile.h"
#include "ZelkanExport.h"

#include <QString>
#include <QStringList>

namespace Zelkan {

/// The client's connection settings merged from the sections of the client ini file:
/// "COMMON", then "SERVER", then the section named by "ServerMode" (upper-cased). A file
/// with a "CORBA" section and no "ServerMode" works in mode "CORBA". A file without any
/// section is a plain list of "name=value" lines. The entries are kept in case-insensitive
/// order of their whole text, without repeats; a name given in several sections reads as
/// the entry that comes first in that order.
class ZELKAN_EXPORT TClientIniParams
{
public:
    explicit TClientIniParams(const TIniFile &ini);

    /// The value of the entry with this name (without regard to case), or empty text.
    QString Value(const QString &name) const { return ValueOfName(m_entries, name); }
    const QStringList &Entries() const { return m_entries; }

private:
    void add(const QStringList &entries);

    QStringList m_entries;
};

/// The client ini setting of that name, or empty text. The merged list is built from the
/// file `IniFileName` (a relative name is taken beside the program) at the first call of
/// the process and never again; an empty `IniFileName` gives an empty list. When the file
/// cannot be read, the first call raises EFOpenError and later calls answer empty text.
ZELKAN_EXPORT QString GetClientIniParam(const QString &Name);

} // namespace Zelkan
