#pragma once

#include "NError.h"
#include "Presenter.h"
#include "StrUtil.h"
#include "XMLUtils.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace Zelkan {

/// A file found by `SearchMask`: its name relative to the searched folder (parts joined by
/// "\"), size and last-write time.
struct TFileEntry
{
    QString Name;
    qint64 Size = 0;
    QDateTime Time;
};

/// Entries by name without regard to case, each name once, listed in name order.
class TFileList
{
public:
    /// Adds the entry unless its name is there already.
    void Add(const TFileEntry &entry);
    const TFileEntry *Find(const QString &name) const;
    void Remove(const QString &name);
    /// The entries sorted by name (sorted when asked, not on every insert).
    const QList<TFileEntry> &Entries() const;

private:
    QHash<QString, TFileEntry> FByKey; ///< by case-folded name
    mutable QList<TFileEntry> FSorted;
    mutable bool FSortedValid = true;
};

/// Lists the files of `root` that match the mask parts from `index` on (a part may hold
/// "*" and "?", matched without regard to case; hidden files included), with names
/// `prefix` + the found name. Folders matching the last part are not entered.
void SearchMask(TFileList &list, const QString &root, const QString &prefix, int index, const QStringList &parts);

/// Makes the file writable and deletes it; a file that cannot be deleted (a running
/// program) stays. Raises when its permissions cannot be changed.
void DeleteFileForced(const QString &fileName);

/// One update of the client folder: files renamed aside to ".~del" and new contents
/// written as ".~new" are recorded, and either all put in place (`CommitChanges`) or all
/// undone (`RollbackChanges`).
class TUpdaterTransaction
{
public:
    enum TChangeKind {
        ckNew = 0, ///< a ".~new" file waiting for the commit
        ckBackup = 1, ///< a ".~del" file waiting for deletion or its return
    };
    struct TChange
    {
        QString Name;
        TChangeKind Kind;
    };

    /// Keys (raw 32-byte Ed25519 public keys) that may sign new program files.
    void SetTrustedKeys(const QList<QByteArray> &keys) { FTrustedKeys = keys; }
    void Record(const QString &name, TChangeKind kind);
    const QList<TChange> &ChangesList() const { return FChangesList; }

    /// Checks every new program file's signature, then renames the ".~new" files into
    /// place and deletes the backups. A failure raises ENError; the caller rolls back.
    void CommitChanges();
    /// Takes back what the commit put in place and returns every backup; failures to
    /// rename a single file are passed over.
    void RollbackChanges();

private:
    void CheckAuthenticity(const QString &target, const QString &newFile) const;

    QList<TChange> FChangesList;
    QStringList FCommitedChanges;
    QList<QByteArray> FTrustedKeys;
};

/// Whether the update procedures show their progress window (the updater sets it; the
/// shell leaves it off).
inline bool ShowUpdateProgress = false;

/// The progress window of the update in progress, or null.
IUpdateProgress *UpdateProgressForm();

/// Shows the progress window for the length of an update when `ShowUpdateProgress` asks
/// for it.
class TUpdateProgressScope
{
public:
    explicit TUpdateProgressScope(bool show);
    ~TUpdateProgressScope();
    TUpdateProgressScope(const TUpdateProgressScope &) = delete;
    TUpdateProgressScope &operator=(const TUpdateProgressScope &) = delete;
};

/// Writes the status to the log and to the progress window, if there is one.
void UpdateStatus(const QString &text);

/// The transaction of the update in progress, or null; `MoveAside` and the copies record
/// their changes in it.
TUpdaterTransaction *CurrentTransaction();

/// Runs the changes of one update under a new current transaction that trusts this
/// workstation's keys, then commits; on any failure rolls back and passes it on.
void RunTransaction(const std::function<void()> &work);

/// Renames the file to ".~del" (removing a leftover of that name first), with three
/// attempts 500, 1000 and 1500 ms apart while the event loop runs; raises ENError "Не
/// удалось обновить файл: <file>" after the third. Nothing for a missing file.
void MoveAside(const QString &fileName);

/// Copies share\name to client\name.~new (keeping its last-write time) after moving the
/// old file aside.
void CopyFromShare(const QString &name, const QString &share, const QString &client);

/// 0 copy, 1 delete.
using TShareAction = std::function<void(const QString &name, const QString &client, const QString &share, int action)>;

/// Compares the client folder with the share for the masks and calls `action` for every
/// file to copy (missing, or another size or time) and then every file to delete.
void CompareWithShare(
    const TStringArray &masks, const QString &client, const QString &share, const TShareAction &action);

/// Updates the client folder from the share for the named resources, as one transaction.
void UpdateFromShare(
    const TStringArray &names, const TXMLElement &description, const QString &client, const QString &share);

/// Whether updating from the share would change anything; changes nothing.
bool ShareHasChanges(
    const TStringArray &names, const TXMLElement &description, const QString &client, const QString &share);

/// The first folder of the list (";", blanks and control characters separate; a quoted
/// part is kept whole) that exists, trimmed; empty, or ENError with `failWhenNone`.
QString FirstAccessiblePath(const QString &list, bool failWhenNone);

/// Brings a client folder left by an interrupted update (a killed process, a power cut)
/// back to whole files: a backup whose file is missing is renamed back, a backup next to
/// its file and a stray ".~new" file are deleted. Every file then holds its old or its new
/// content. The update procedures run it first.
void RecoverInterruptedUpdate(const QString &client);

/// Refuses a relative name from outside that would leave its base folder: a ".." part,
/// an absolute path, a drive or network prefix. Raises ENError naming it.
void CheckRelativeName(const QString &name);

/// The trusted keys of this workstation: the Base64 keys of the client ini setting
/// "TrustedKeys" (separated by ";") and of the file "trusted_keys" beside the program (one
/// per line).
QList<QByteArray> LoadTrustedKeys();

/// Whether `signature` is a valid Ed25519 signature of `data` by one of `keys`.
bool VerifySignature(const QByteArray &data, const QByteArray &signature, const QList<QByteArray> &keys);

} // namespace Zelkan
