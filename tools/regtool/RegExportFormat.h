#pragma once

#include "RegistryStore.h"

#include <QList>
#include <QString>

/// The text form of exported registry keys, close to the platform's registry files:
///
///     ; Ulmar registry export
///     [HKEY_CURRENT_USER\Software\Trevan\ULMAR2\Updater]
///     "Path"="C:\\Share"
///     "UpdateKind"=dword:00000003
///     "Home"=expand:"%HOME%\\bin"
///     "Key"=hex:01,ab,ff
///     @="the value without a name"
///
/// Texts are written between quotes with "\\", "\"", "\r" and "\n" escaped; the file is
/// UTF-8. Every key of the exported tree has its own header, also one without values.
struct TExportedKey
{
    Zelkan::THive Hive = Zelkan::THive::CurrentUser;
    QString Path;
    QList<std::pair<QString, Zelkan::TRegValue>> Values;
};

QString FormatExport(const QList<TExportedKey> &keys);

/// Reads exported text; raises Zelkan::Exception naming the line that cannot be read.
QList<TExportedKey> ParseExport(const QString &text);

/// Reads "HKCU\..." / "HKEY_CURRENT_USER\..." (and the local machine's) into hive and
/// path; false for any other hive name.
bool ParseKeyName(const QString &name, Zelkan::THive &hive, QString &path);
