#pragma once

#include "StrUtil.h"
#include "XMLUtils.h"

#include <QString>

namespace Zelkan {

/// Takes the server's resource description and update settings into the updater
/// parameters (rebuilding "ResList": required resources come in, resources the server no
/// longer describes drop out). Nothing without a logged-in server interface.
void LoadResourceDescription();

/// Sends the client folder's files of the named resources (name, size, time) and returns
/// the root of the server's instructions.
TXMLElement CompareWithServer(const TStringArray &names, const TXMLElement &description, const QString &client);

/// Downloads one file in parts of at most 100000 bytes into name.~new, writing each part
/// as it arrives, with the server's last-write time; "\SERVINTF.DLL" is stored as
/// "\_SERVINTF.DLL". Names that would leave the client folder are refused.
void DownloadFile(const QString &name, const QString &client);

/// Updates the client folder from the server for the named resources, as one transaction.
void UpdateFromServer(const TStringArray &names, const TXMLElement &description, const QString &client);

/// Whether the server reports anything to update; changes nothing.
bool ServerHasChanges(const TStringArray &names, const TXMLElement &description, const QString &client);

} // namespace Zelkan
