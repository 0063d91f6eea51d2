/*
 * Updates the client's program files from a share folder as one transaction. CompareWithShare
 * expands the resource masks with SearchMask on both sides and hands each changed or surplus file
 * to an action. CopyFromShare writes a new version beside its target with the .~new suffix, and
 * MoveAside renames an old file to .~del; both record the change in the current transaction.
 * RunTransaction opens that transaction, which on commit checks Ed25519 signatures of new program
 * files before moving anything into place and deleting backups, and which rolls the recorded
 * changes back on any exception. The current transaction and the progress window are single
 * function-local statics shared by all these calls, and RecoverInterruptedUpdate settles leftover
 * suffixed files before a new run.
 */
#include "ClientUpdateUtils.h"

#include "ClientIniParams.h"
#include "KsFileUtils.h"
#include "Updater_Params.h"
#include "Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <openssl/evp.h>

#include <memory>

namespace Zelkan {

namespace {

// A file being installed is first written under its name plus the new suffix, and a replaced or
// removed file is renamed to its name plus the backup suffix. Commit, rollback and
// RecoverInterruptedUpdate all find files by these two endings.
const QString kNewSuffix = QStringLiteral(".~new");
const QString kBackupSuffix = QStringLiteral(".~del");

// Holds the one transaction of RunTransaction and is null outside it; this is how MoveAside and
// CopyFromShare tell whether to record a change.
std::unique_ptr<TUpdaterTransaction> &current()
{
    static std::unique_ptr<TUpdaterTransaction> transaction;
    return transaction;
}

// Logs the error, then throws the same ENError, so callers need only catch it.
[[noreturn]] void raiseLogged(const QString &message)
{
    const ENError error = ENError::Create(message, QString());
    LogRecord(error);
    throw error;
}

// Turns one path part of a mask into an anchored, case-insensitive pattern: '*' becomes '.*', '?'
// becomes '.', and every other character is escaped. For example, "*.DLL" matches "servintf.dll"
// but not "a.dll.bak".
QRegularExpression maskPart(const QString &part)
{
    QString pattern;
    for (const QChar c : part)
        pattern += c == QLatin1Char('*') ? QStringLiteral(".*")
            : c == QLatin1Char('?')      ? QStringLiteral(".")
                                         : QRegularExpression::escape(QString(c));
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern), QRegularExpression::CaseInsensitiveOption);
}

bool nameLess(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) < 0;
}

// Program code: executables and libraries, by name or by their first bytes.
bool isProgramFile(const QString &target, const QString &contentFile)
{
    const QString name = QFileInfo(NativePath(target)).fileName().toLower();
    static const QStringList suffixes = { ".dll", ".ocx", ".bpl", ".exe", ".so" };
    for (const QString &suffix : suffixes) {
        // A suffix also counts mid-name when a dot follows it, so "lib.so.1" is program code too.
        if (name.endsWith(suffix) || name.contains(suffix + QLatin1Char('.')))
            return true;
    }
    if (name == Dorvane.toLower() || name == UpdaterFileName.toLower())
        return true;
    // Only when the name does not decide do the content file's first bytes: an ELF or MZ header
    // marks an executable, and an unreadable file counts as data.
    QFile file(NativePath(contentFile));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(4);
    return head.startsWith("\x7F"
                           "ELF")
        || head.startsWith("MZ");
}

// The one progress window, owned here. TUpdateProgressScope creates and destroys it, and callers
// reach it through UpdateProgressForm, which is null while none is shown.
std::unique_ptr<IUpdateProgress> &progress()
{
    static std::unique_ptr<IUpdateProgress> form;
    return form;
}

} // namespace

IUpdateProgress *UpdateProgressForm()
{
    return progress().get();
}

// Shows the window only when asked, but the destructor resets the shared window either way.
TUpdateProgressScope::TUpdateProgressScope(bool show)
{
    if (show)
        progress() = Presenter().ShowUpdateProgress(
            QStringLiteral("Обновление файлов программы"), QStringLiteral("Процесс обновления.."));
}

TUpdateProgressScope::~TUpdateProgressScope()
{
    progress().reset();
}

// Status text always goes to the log, and to the window only while one exists.
void UpdateStatus(const QString &text)
{
    if (UpdateProgressForm())
        UpdateProgressForm()->SetStatus(text);
    LogRecord(text);
}

// Keys are case-folded names, so "A.DLL" and "a.dll" are one entry. The first one added wins,
// later duplicates are ignored, and any change marks the sorted view stale.
void TFileList::Add(const TFileEntry &entry)
{
    const QString key = entry.Name.toCaseFolded();
    if (FByKey.contains(key))
        return;
    FByKey.insert(key, entry);
    FSortedValid = false;
}

// Lookup is case-insensitive through the same folded key, and returns null when the name is
// absent.
const TFileEntry *TFileList::Find(const QString &name) const
{
    const auto found = FByKey.constFind(name.toCaseFolded());
    return found == FByKey.constEnd() ? nullptr : &*found;
}

void TFileList::Remove(const QString &name)
{
    if (FByKey.remove(name.toCaseFolded()))
        FSortedValid = false;
}

// The sorted copy is rebuilt on the first call after a change, ordered case-insensitively by name.
const QList<TFileEntry> &TFileList::Entries() const
{
    if (!FSortedValid) {
        FSorted = FByKey.values();
        std::sort(FSorted.begin(), FSorted.end(),
            [](const TFileEntry &a, const TFileEntry &b) { return nameLess(a.Name, b.Name); });
        FSortedValid = true;
    }
    return FSorted;
}

// Walks the mask one path part per folder level. At index i it lists root\prefix, including hidden
// and system entries, adds every matching file with its relative name, size and modification time,
// and enters matching folders only while parts remain. For example, with parts ["*", "*.dll"], a
// top-level "readme.txt" is added at index 0 and "bin\a.dll" at index 1, but "bin\sub" is not
// entered.
void SearchMask(TFileList &list, const QString &root, const QString &prefix, int index, const QStringList &parts)
{
    if (index >= parts.size())
        return;
    const QRegularExpression pattern = maskPart(parts.at(index));
    const bool last = index == parts.size() - 1;
    const QDir folder(NativePath(root + QLatin1Char('\\') + prefix));
    const QFileInfoList found
        = folder.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &info : found) {
        if (!pattern.match(info.fileName()).hasMatch())
            continue;
        if (info.isFile())
            list.Add({ prefix + info.fileName(), info.size(), info.lastModified() });
        else if (info.isDir() && !last)
            SearchMask(list, root, prefix + info.fileName() + QLatin1Char('\\'), index + 1, parts);
    }
}

// Makes the file owner-readable and owner-writable first so a read-only file can be removed; if
// the permissions cannot be changed, it throws EInOutError.
void DeleteFileForced(const QString &fileName)
{
    QFile file(NativePath(fileName));
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw EInOutError(
            QStringLiteral("Cannot change the permissions of \"%1\". %2").arg(fileName, file.errorString()));
    file.remove(); // a file in use may stay; the next update removes it
}

TUpdaterTransaction *CurrentTransaction()
{
    return current().get();
}

// Installs a new transaction with the keys from LoadTrustedKeys before work runs, so every copy
// and move inside work is recorded. It commits on success and rolls back on any exception,
// including one from CommitChanges, then rethrows. The current transaction is cleared on both
// paths.
void RunTransaction(const std::function<void()> &work)
{
    current() = std::make_unique<TUpdaterTransaction>();
    current()->SetTrustedKeys(LoadTrustedKeys());
    try {
        work();
        current()->CommitChanges();
    } catch (...) {
        current()->RollbackChanges();
        current().reset();
        throw;
    }
    current().reset();
}

// Keeps FChangesList sorted case-insensitively by name using a binary search. A name already
// present keeps its first kind, so each file is recorded once.
void TUpdaterTransaction::Record(const QString &name, TChangeKind kind)
{
    const auto at = std::lower_bound(FChangesList.begin(), FChangesList.end(), name,
        [](const TChange &c, const QString &n) { return nameLess(c.Name, n); });
    if (at != FChangesList.end() && at->Name.compare(name, Qt::CaseInsensitive) == 0)
        return;
    FChangesList.insert(at, { name, kind });
}

// The signature comes from target.sig, with a target.sig.~new copied in the same update taking
// precedence. The new file is memory-mapped rather than read. An unreadable file or signature, an
// empty FTrustedKeys, or a signature no key verifies all end in a logged error.
void TUpdaterTransaction::CheckAuthenticity(const QString &target, const QString &newFile) const
{
    const QString signatureName = QFile::exists(NativePath(target + QStringLiteral(".sig") + kNewSuffix))
        ? target + QStringLiteral(".sig") + kNewSuffix
        : target + QStringLiteral(".sig");
    QFile content(NativePath(newFile));
    QFile signature(NativePath(signatureName));
    const bool readable = content.open(QIODevice::ReadOnly) && signature.open(QIODevice::ReadOnly);
    const uchar *bytes = readable && content.size() > 0 ? content.map(0, content.size()) : nullptr;
    const QByteArray data
        = bytes ? QByteArray::fromRawData(reinterpret_cast<const char *>(bytes), content.size()) : QByteArray();
    if (FTrustedKeys.isEmpty() || !readable || !VerifySignature(data, signature.readAll(), FTrustedKeys))
        raiseLogged(QStringLiteral("Файл %1 не прошёл проверку подлинности").arg(target));
}

// Commits in three passes: signature checks, then renaming each .~new file over its target, then
// deleting backups. Targets already moved are remembered in FCommitedChanges, so RollbackChanges
// can undo them if a later rename or deletion throws.
void TUpdaterTransaction::CommitChanges()
{
    // Every new program file is checked before a single file moves.
    for (const TChange &change : std::as_const(FChangesList)) {
        if (change.Kind != ckNew)
            continue;
        // For example, "bin\a.dll.~new" gives the target "bin\a.dll"; the target name decides
        // whether a check is needed, but the new content is what gets checked.
        const QString target = change.Name.chopped(kNewSuffix.size());
        if (isProgramFile(target, change.Name))
            CheckAuthenticity(target, change.Name);
    }
    for (const TChange &change : std::as_const(FChangesList)) {
        if (change.Kind != ckNew)
            continue;
        const QString target = change.Name.chopped(kNewSuffix.size());
        QFile::remove(NativePath(target)); // a missing target is the usual case; a present one is a leftover
        if (!QFile::rename(NativePath(change.Name), NativePath(target)))
            raiseLogged(QStringLiteral("Не удалось скопировать файл: ") + target);
        FCommitedChanges << target;
    }
    // Backups are deleted only after every new file is in place, so a failure up to this point can
    // still restore them.
    for (const TChange &change : std::as_const(FChangesList)) {
        if (change.Kind == ckBackup)
            DeleteFileForced(change.Name);
    }
}

// Each committed target is deleted and its backup renamed back if it still exists. Then every
// recorded backup still present is renamed back and every leftover .~new file is removed. Deletion
// errors and rename results are ignored, so rollback goes as far as it can.
void TUpdaterTransaction::RollbackChanges()
{
    for (const QString &name : std::as_const(FCommitedChanges)) {
        try {
            DeleteFileForced(name);
        } catch (const Exception &) {
            // passed over: the backup is returned below as far as it can be
        }
        if (QFile::exists(NativePath(name + kBackupSuffix)))
            QFile::rename(NativePath(name + kBackupSuffix), NativePath(name));
    }
    for (const TChange &change : std::as_const(FChangesList)) {
        if (change.Kind == ckBackup) {
            // A backup already returned by the first loop no longer exists here, so its rename
            // does nothing.
            QFile::rename(NativePath(change.Name), NativePath(change.Name.chopped(kBackupSuffix.size())));
        } else if (QFile::exists(NativePath(change.Name))) {
            try {
                DeleteFileForced(change.Name);
            } catch (const Exception &) {
            }
        }
    }
}

// Renames an existing file to its backup name after removing any stale backup; a missing file is
// not an error. There are up to three attempts, with waits of 500 ms and then 1000 ms between them
// while events are processed, and the third failure throws. The backup is recorded in the current
// transaction, if any, so commit deletes it and rollback restores it.
void MoveAside(const QString &fileName)
{
    if (!QFile::exists(NativePath(fileName)))
        return;
    const QString backup = fileName + kBackupSuffix;
    if (QFile::exists(NativePath(backup)))
        DeleteFileForced(backup);
    for (int attempt = 1;; ++attempt) {
        if (QFile::rename(NativePath(fileName), NativePath(backup)))
            break;
        if (attempt == 3)
            raiseLogged(QStringLiteral("Не удалось обновить файл: ") + SingleBackslashes(fileName));
        // The file may be held by a program that is ending: wait with the windows alive.
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 500 * attempt)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    if (CurrentTransaction())
        CurrentTransaction()->Record(backup, TUpdaterTransaction::ckBackup);
}

// The client's own spelling of a relative name: names match without regard to case, and
// on a case-sensitive file system the file must be replaced, not joined by a twin.
QString existingSpelling(const QString &folder, const QString &relative)
{
    if (QFile::exists(NativePath(folder + QLatin1Char('\\') + relative)))
        return relative; // the usual case: spelled alike
    QString path;
    QDir dir(NativePath(folder));
    const QStringList parts = relative.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    // Each part takes the spelling of the first case-insensitive match in the folder reached so
    // far, or stays as given when nothing matches, as for a new file. For example, "Bin\A.DLL"
    // against a folder "bin" holding "a.dll" gives "bin\a.dll".
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString part = parts.at(i);
        const QStringList entries
            = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &entry : entries) {
            if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                part = entry;
                break;
            }
        }
        path += (path.isEmpty() ? QString() : QStringLiteral("\\")) + part;
        // Descends along the chosen spelling, so later parts are looked up in the right folder.
        dir.setPath(dir.filePath(part));
    }
    return path;
}

// Rejects names that lead out of the client folder, creates the destination folder and moves the
// current file aside. It then copies the source to destination.~new and gives it the source's
// modification time, since CompareWithShare judges files by size and time. The .~new file is
// recorded whenever it exists, before the result is checked, so rollback removes it after a
// failure too.
void CopyFromShare(const QString &name, const QString &share, const QString &client)
{
    CheckRelativeName(name);
    const QString source = SingleBackslashes(share + QLatin1Char('\\') + name);
    const QString destination = SingleBackslashes(client + QLatin1Char('\\') + existingSpelling(client, name));
    QDir().mkpath(QFileInfo(NativePath(destination)).absolutePath());
    MoveAside(destination);
    const QString target = destination + kNewSuffix;
    // QFile::copy does not overwrite, so a leftover .~new file would make the copy fail.
    QFile::remove(NativePath(target));
    QFile in(NativePath(source));
    QFile out(NativePath(target));
    const bool copied = QFile::copy(NativePath(source), NativePath(target));
    if (CurrentTransaction() && QFile::exists(NativePath(target)))
        CurrentTransaction()->Record(target, TUpdaterTransaction::ckNew);
    if (!copied || !out.open(QIODevice::ReadWrite)
        || !out.setFileTime(QFileInfo(in).lastModified(), QFileDevice::FileModificationTime))
        raiseLogged(QStringLiteral("Не удалось обновить файл: ") + name);
}

// An empty share means there is nothing to do. The share must be a folder holding servintf.dll at
// its top level, matched case-insensitively, or a logged error is raised. Files that are missing
// at the client or differ in size or modification time are copied (action 0), and client files
// matched by the masks but absent from the share are removed (action 1). All copies come before
// removals, each group in case-insensitive name order.
void CompareWithShare(
    const TStringArray &masks, const QString &client, const QString &share, const TShareAction &action)
{
    if (share.isEmpty())
        return;
    if (!QFileInfo(NativePath(share)).isDir())
        raiseLogged(QStringLiteral("Указанный путь: ") + share + QStringLiteral(" не доступен. "));
    TFileList probe;
    SearchMask(probe, share, QString(), 0, { QStringLiteral("servintf.dll") });
    if (probe.Entries().isEmpty())
        raiseLogged(QStringLiteral("Папка: ") + share + QStringLiteral(" не содержит необходимых файлов."));
    TFileList sources;
    TFileList destinations;
    for (const QString &mask : masks) {
        const QStringList parts = NormalizeFileName(mask).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
        SearchMask(sources, share, QString(), 0, parts);
        SearchMask(destinations, client, QString(), 0, parts);
    }
    QStringList copies;
    for (const TFileEntry &source : sources.Entries()) {
        const TFileEntry *held = destinations.Find(source.Name);
        if (!held || held->Size != source.Size || held->Time != source.Time)
            copies << source.Name;
        if (held)
            destinations.Remove(source.Name);
    }
    // The maximum is copies plus removals; for example, 3 changed files and 2 surplus client files
    // give 5.
    if (UpdateProgressForm())
        UpdateProgressForm()->SetMaximum(static_cast<int>(copies.size() + destinations.Entries().size()));
    for (const QString &name : std::as_const(copies))
        action(name, client, share, 0);
    for (const TFileEntry &left : destinations.Entries())
        action(left.Name, client, share, 1);
}

void UpdateFromShare(
    const TStringArray &names, const TXMLElement &description, const QString &client, const QString &share)
{
    const QString clientFolder = NormalizeFileName(client);
    const QString shareFolder = NormalizeFileName(share);
    const TStringArray masks = GetResourcePaths(names, description);
    // Recovery runs before the window opens and outside the transaction, so leftovers from an
    // interrupted run are settled before the comparison sees them.
    RecoverInterruptedUpdate(clientFolder);
    const TUpdateProgressScope window(ShowUpdateProgress);
    RunTransaction([&] {
        CompareWithShare(masks, clientFolder, shareFolder,
            [](const QString &name, const QString &clientPath, const QString &sharePath, int action) {
                UpdateStatus(
                    (action == 0 ? QStringLiteral("Копируется файл: ") : QStringLiteral("Удаляется файл: ")) + name);
                if (action == 0)
                    CopyFromShare(name, sharePath, clientPath);
                else
                    MoveAside(clientPath + QLatin1Char('\\') + name);
            });
    });
}

// Runs the same comparison with an action that only sets the flag, so nothing is copied or moved
// and no transaction is opened. It still throws when the share is unusable.
bool ShareHasChanges(
    const TStringArray &names, const TXMLElement &description, const QString &client, const QString &share)
{
    bool changes = false;
    CompareWithShare(GetResourcePaths(names, description), NormalizeFileName(client), NormalizeFileName(share),
        [&changes](const QString &, const QString &, const QString &, int) { changes = true; });
    return changes;
}

// Splits the list at semicolons, white space and control characters outside double quotes,
// dropping the quotes themselves. It returns the first part that names an existing folder, as
// written rather than normalized; for example, "\"C:\My Share\";D:\x" yields the candidates "C:\My
// Share" and "D:\x". When none qualifies, the message is logged and then either thrown or answered
// with an empty string.
QString FirstAccessiblePath(const QString &list, bool failWhenNone)
{
    QStringList parts;
    QString part;
    bool quoted = false;
    for (const QChar c : list) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            continue;
        }
        if (!quoted && (c == QLatin1Char(';') || c.isSpace() || c.category() == QChar::Other_Control)) {
            parts << part;
            part.clear();
            continue;
        }
        part += c;
    }
    parts << part;
    for (const QString &candidate : std::as_const(parts)) {
        const QString trimmed = candidate.trimmed();
        if (!trimmed.isEmpty() && QFileInfo(NativePath(NormalizeFileName(trimmed))).isDir())
            return trimmed;
    }
    const QString message = QStringLiteral("Ни один путь из списка ") + list + QStringLiteral(" не доступен. ");
    LogRecord(message);
    if (failWhenNone)
        throw ENError::Create(message, QString());
    return QString();
}

// Searches the whole client tree for both suffixes. Every .~new file is deleted, because it was
// never committed. A backup whose original exists is deleted, and one whose original is gone is
// renamed back, so a file moved aside before an interrupted commit returns.
void RecoverInterruptedUpdate(const QString &client)
{
    QDirIterator files(NativePath(client), { QStringLiteral("*") + kBackupSuffix, QStringLiteral("*") + kNewSuffix },
        QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    QStringList backups;
    QStringList fresh;
    while (files.hasNext()) {
        const QString path = files.next();
        (path.endsWith(kBackupSuffix) ? backups : fresh) << path;
    }
    for (const QString &path : std::as_const(fresh)) {
        LogRecord(QStringLiteral("Removing the unfinished update file ") + path);
        QFile::remove(path);
    }
    for (const QString &path : std::as_const(backups)) {
        const QString original = path.chopped(kBackupSuffix.size());
        if (QFile::exists(original)) {
            QFile::remove(path);
        } else {
            LogRecord(QStringLiteral("Restoring ") + original + QStringLiteral(" from an interrupted update"));
            QFile::rename(path, original);
        }
    }
}

// Treats both slashes alike and rejects a leading double backslash, any colon, any ".." part and a
// name with no parts. For example, "bin/../x" and "C:x" fail, while "bin\a.dll" passes.
void CheckRelativeName(const QString &name)
{
    const QString normal = QString(name).replace(QLatin1Char('/'), QLatin1Char('\\'));
    const QStringList parts = normal.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    const bool outside = normal.startsWith(QLatin1String("\\\\")) || normal.contains(QLatin1Char(':'))
        || parts.contains(QStringLiteral("..")) || parts.isEmpty();
    if (outside)
        raiseLogged(QStringLiteral("Имя файла \"%1\" указывает за пределы папки клиента").arg(name));
}

// Gathers keys from the TrustedKeys client setting, separated by ';', and from a trusted_keys file
// beside the executable, one per line. Each is base64 and is kept only if it decodes to 32 bytes,
// the size of an Ed25519 public key. Other entries are skipped silently, so the result may be
// empty, and then every program file fails CheckAuthenticity.
QList<QByteArray> LoadTrustedKeys()
{
    QStringList texts = GetClientIniParam(QStringLiteral("TrustedKeys")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QFile file(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("trusted_keys")));
    if (file.open(QIODevice::ReadOnly))
        texts += QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QList<QByteArray> keys;
    for (const QString &text : std::as_const(texts)) {
        const QByteArray key = QByteArray::fromBase64(text.trimmed().toLatin1());
        if (key.size() == 32)
            keys << key;
    }
    return keys;
}

// Tries each key in turn as a raw Ed25519 public key and returns true on the first that verifies
// the signature over the whole data in one call; Ed25519 takes no separate digest, hence the null
// digest. Key and context are freed each round, and a key OpenSSL rejects simply counts as a
// failure.
bool VerifySignature(const QByteArray &data, const QByteArray &signature, const QList<QByteArray> &keys)
{
    for (const QByteArray &key : keys) {
        EVP_PKEY *pkey = EVP_PKEY_new_raw_public_key(
            EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(key.constData()), key.size());
        EVP_MD_CTX *ctx = EVP_MD_CTX_new();
        const bool valid = pkey && ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, pkey) == 1
            && EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char *>(signature.constData()), signature.size(),
                   reinterpret_cast<const unsigned char *>(data.constData()), data.size())
                == 1;
        EVP_MD_CTX_free(ctx);
        EVP_PKEY_free(pkey);
        if (valid)
            return true;
    }
    return false;
}

} // namespace Zelkan
