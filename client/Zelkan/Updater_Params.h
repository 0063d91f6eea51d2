#pragma once

#include "IniFile.h"
#include "RegParams.h"
#include "StrUtil.h"
#include "XMLUtils.h"
#include "ZelkanExport.h"

#include <memory>

namespace Zelkan {

/// Update kinds, as stored in "UpdateKind" and "ServerUpdateKind".
enum TUpdateKind : int {
    ukNone = 0, ///< no update
    ukSharedFolder = 1, ///< copy from the shared folder "Path"
    ukServer = 2, ///< download from the application server
    ukServerDefault = 3, ///< the kind the server reports as default
    ukExtendedList = 4, ///< the first reachable folder of "ExPathes", else the server
};

/// The settings of the client update on this workstation, kept in the section "Updater"
/// below the program's registry root in the current user's hive. Every setter writes
/// through at once.
class ZELKAN_EXPORT TUpdaterParams : public TParams
{
public:
    TUpdaterParams();

    /// The server reported a default update kind during this run; not stored.
    bool isTakedServer() const { return FTakedServer; }
    void SetTakedServer(bool value) { FTakedServer = value; }

    /// The update kind stored for this workstation ("UpdateKind").
    int StoredUpdateKind() const;
    void SetStoredUpdateKind(int value);
    /// The effective kind: the server's default when the stored kind asks for it and the
    /// server reported one during this run; the stored kind otherwise.
    int UpdateKind() const;
    int ServerUpdateKind() const;
    void SetServerUpdateKind(int value);
    /// 1 update without asking, 3 never check, other values ask first; always 3 while
    /// the effective update kind is 0.
    int CheckUpdate() const;
    void SetCheckUpdate(int value);
    /// The shared folder; "ServerPath" while no own folder is stored. Setting it to the
    /// value of "ServerPath" stores empty text.
    QString Path() const;
    void SetPath(const QString &value);
    QString ServerPath() const;
    void SetServerPath(const QString &value);
    QString ResList() const;
    void SetResList(const QString &value);
    QString ResDescription() const;
    void SetResDescription(const QString &value);
    QString ExPathes() const;
    void SetExPathes(const QString &value);
    QString UpdateServerIni() const;
    void SetUpdateServerIni(const QString &value);

    /// The names of "ResList", split at every ";" exactly as stored.
    TStringArray GetClientResource() const;
    /// The root of "ResDescription"; a stored text that gives no root is replaced by the
    /// default description, which is stored and returned.
    TXMLElement GetResDescElement();
    /// No separate update server is contacted.
    bool UseUpdateServer() const { return false; }
    /// The ini of a separate update server: none, since none is used.
    std::unique_ptr<TIniFile> CreateUpdateServerIniFile() const { return nullptr; }

protected:
    void DeclareDefaults() override;

private:
    int integer(const char *name) const;
    QString text(const char *name) const;

    bool FTakedServer = false;
};

/// The program's instance, or null before `InitUpdater`.
ZELKAN_EXPORT TUpdaterParams *UpdaterParams();

/// Creates the program's instance and loads it from the registry.
ZELKAN_EXPORT void InitUpdater();

/// The default resource description: resources "INI", "UPDATER" and "CLIENT".
ZELKAN_EXPORT QString DefaultResDescription();

/// The `PATH` of every `ITEM` of the resources whose `NAME` is among `Names` (without
/// regard to case), in document order.
ZELKAN_EXPORT TStringArray GetResourcePaths(const TStringArray &Names, const TXMLElement &Description);

} // namespace Zelkan
