/*
 * Updates the client folder from the application server instead of a share.
 * `LoadResourceDescription` copies the server's resource description and settings into the updater
 * parameters. `UpdateFromServer` first repairs any interrupted update, then sends the local file
 * list through `CompareWithServer` and carries out the returned copy and delete instructions in
 * one transaction. In that transaction `DownloadFile` writes each file as ".~new" and `MoveAside`
 * sets the old one aside, for the commit or the rollback to settle. `ServerHasChanges` runs only
 * the comparison, and every server call goes through `execute`, which returns the document element
 * of the parsed answer.
 */
#include "ServerUpdate.h"

#include "ClientUpdateUtils.h"
#include "Format.h"
#include "KsFileUtils.h"
#include "NStringUtils.h"
#include "NXMLUtils.h"
#include "ServIntf.h"
#include "Updater_Params.h"
#include "Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Zelkan {

namespace {

// The max_size sent with every get_file request, so no single answer has to carry a whole large
// file.
constexpr qint64 kMaxPart = 100000;

// Reads the server's "finished" flag: "1" or "true" (any case) is true, "0" or "false" is false;
// anything else, an empty attribute included, raises EConvertError and so ends the download.
bool readBoolean(const QString &text)
{
    if (text == QLatin1String("1") || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (text == QLatin1String("0") || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(text));
}

// Builds the ";"-separated list in description order from the RESOURCE children of the first
// RESOURCE element. For example, with chosen "A;B" and a description of UPDATER, A and a required
// C, the result is "A;C": B is gone and C is forced in.
QString rebuiltResList(const TXMLElement &description, const TStringArray &chosen)
{
    TStringArray taken;
    const TXMLElement container = GetFirstElement(description, QStringLiteral("RESOURCE"));
    for (TXMLElement resource = GetFirstElement(container, QStringLiteral("RESOURCE")); resource;
         resource = GetNextElement(resource)) {
        const QString name = resource.Attribute(QStringLiteral("NAME"));
        // UPDATER is never listed, even when it is required or chosen.
        if (name == QLatin1String("UPDATER"))
            continue;
        if (resource.Attribute(QStringLiteral("REQUIRED")) == QLatin1String("1") || ArrayFind(chosen, name) >= 0)
            taken << name;
    }
    return ArrayToString(taken, QStringLiteral(";"));
}

TXMLElement execute(const QString &task)
{
    return ParseResult(ExecXML(task)).DocumentElement();
}

} // namespace

void LoadResourceDescription()
{
    // Without a server interface nothing is asked and the parameters stay as they are.
    if (!ServerInitialized())
        return;
    TUpdaterParams &params = *UpdaterParams();
    const TXMLElement answer = execute(QStringLiteral("<CLIENTUPDATE action='get_resource_description' />"));
    // The description arrives as escaped XML text inside an attribute; it is unescaped once,
    // parsed only to rebuild the list, and stored as text.
    const QString description = XMLStrToStr(answer.Attribute(QStringLiteral("client_resource_description")), true);
    const TXMLElement parsed = LoadFromXML(description, true);
    params.SetResList(rebuiltResList(parsed, params.GetClientResource()));
    params.SetResDescription(description);
    const QString kind = answer.Attribute(QStringLiteral("client_update_type_default"));
    // Only a non-empty default kind overrides the setting and marks it as taken from the server;
    // StrToInt raises on text that is not a number.
    if (!kind.isEmpty()) {
        params.SetServerUpdateKind(StrToInt(kind));
        params.SetTakedServer(true);
    }
    const QString share = answer.Attribute(QStringLiteral("client_share_folder"));
    if (!share.isEmpty())
        params.SetPath(share);
    const QString pathes = answer.Attribute(QStringLiteral("client_pathes_list"));
    if (!pathes.isEmpty())
        params.SetExPathes(pathes);
    // Unlike the share and path list above, this value is always stored, and is empty when the
    // server sends none.
    params.SetUpdateServerIni(answer.Attribute(QStringLiteral("update_server_ini")));
}

TXMLElement CompareWithServer(const TStringArray &names, const TXMLElement &description, const QString &client)
{
    // The request holds one FILE element listing every local file, then one RESOURCE element
    // naming every requested resource.
    const TXMLElement request = NewElement(QStringLiteral("CLIENTUPDATE"));
    request.SetAttribute(QStringLiteral("action"), QStringLiteral("compare_files"));
    const TXMLElement files = request.AppendElement(QStringLiteral("FILE"));
    for (const QString &mask : GetResourcePaths(names, description)) {
        // The check sits inside the loop, so a missing folder raises only when the resources give
        // at least one mask. The error is logged before it is thrown.
        if (!QFileInfo(NativePath(client)).isDir()) {
            const ENError error = ENError::Create(
                QStringLiteral("Указанный путь: ") + client + QStringLiteral(" не доступен. "), QString());
            LogRecord(error);
            throw error;
        }
        TFileList found; // one list per mask: a file of two masks is listed twice
        SearchMask(found, client, QString(), 0,
            SingleBackslashes(QString(mask).replace(QLatin1Char('/'), QLatin1Char('\\')))
                .split(QLatin1Char('\\'), Qt::SkipEmptyParts));
        for (const TFileEntry &entry : found.Entries()) {
            const TXMLElement file = files.AppendElement(QStringLiteral("FILE"));
            file.SetAttribute(QStringLiteral("NAME"), entry.Name);
            file.SetAttribute(QStringLiteral("SIZE"), QString::number(entry.Size));
            file.SetAttribute(QStringLiteral("TIME"), DateTimeToNString(FromQDateTime(entry.Time)));
        }
    }
    const TXMLElement resources = request.AppendElement(QStringLiteral("RESOURCE"));
    for (const QString &name : names)
        resources.AppendElement(QStringLiteral("RESOURCE")).SetAttribute(QStringLiteral("NAME"), name);
    return execute(request.XML());
}

void DownloadFile(const QString &name, const QString &client)
{
    // Checked before anything on disk is touched.
    CheckRelativeName(name);
    LogRecord(QStringLiteral("Копируется файл: ") + client + QLatin1Char('\\') + name);
    // The whole name, leading backslash included, is compared, so only a root-level SERVINTF.DLL
    // (any case) is stored under the other name. The server is still asked for the original name.
    const QString local = name.compare(QLatin1String("\\SERVINTF.DLL"), Qt::CaseInsensitive) == 0
        ? QStringLiteral("\\_SERVINTF.DLL")
        : name;
    const QString target = SingleBackslashes(client + QLatin1Char('\\') + local);
    QDir().mkpath(QFileInfo(NativePath(target)).absolutePath());
    // The old file is set aside before the new one is created, so a rollback can put it back.
    MoveAside(target);
    QFile file(NativePath(target + QStringLiteral(".~new")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFOpenError(QStringLiteral("Cannot create file \"%1\". %2").arg(file.fileName(), file.errorString()));
    // Recorded only once the file is open; outside a transaction nothing is recorded.
    if (CurrentTransaction())
        CurrentTransaction()->Record(target + QStringLiteral(".~new"), TUpdaterTransaction::ckNew);
    qint64 offset = 0;
    QString time;
    for (bool finished = false; !finished;) {
        // The text joins its pieces as the server expects them, blanks around "=" included.
        const TXMLElement answer = execute(QStringLiteral("<CLIENTUPDATE action=\"get_file\" file_name=\"")
            + name.toHtmlEscaped() + QStringLiteral("\" max_size=\"%1\" offset = \"%2\"/>").arg(kMaxPart).arg(offset));
        const TXMLElement part = GetFirstElement(answer, QStringLiteral("FILE"));
        const QByteArray bytes = Base64ToBytes(GetElementText(answer, QStringLiteral("FILE")));
        // The decoded bytes must match the size the server announced for the part; otherwise the
        // download fails.
        if (bytes.size() != part.Attribute(QStringLiteral("part_size")).toLongLong())
            throw EAssertionFailed(QStringLiteral("part_size does not match the bytes of the part"));
        if (file.write(bytes) != bytes.size())
            throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(file.fileName(), file.errorString()));
        // The next request continues from the bytes actually received, and the time is taken from
        // the last part.
        offset += bytes.size();
        finished = readBoolean(part.Attribute(QStringLiteral("finished")));
        time = part.Attribute(QStringLiteral("time"));
        // Keeps the event loop running between parts.
        QCoreApplication::processEvents();
    }
    // Cuts the file to exactly the bytes received.
    file.resize(offset);
    // The server's time text is taken apart so the file gets the same last-write time as on the
    // server.
    const TDateTimeParts t = DecodeDateTime(NStringToDateTime(time));
    file.setFileTime(QDateTime(QDate(t.Year, t.Month, t.Day), QTime(t.Hour, t.Minute, t.Second, t.MSec)),
        QFileDevice::FileModificationTime);
}

void UpdateFromServer(const TStringArray &names, const TXMLElement &description, const QString &client)
{
    const QString folder = NormalizeFileName(client);
    // Runs before the comparison, so leftovers of an earlier run are settled and do not mix into
    // this transaction's records.
    RecoverInterruptedUpdate(folder);
    const QList<TXMLElement> instructions
        = GetElementsByTagName(CompareWithServer(names, description, folder), QStringLiteral("FILE"));
    // The window appears only when there is something to do, and stays for the rest of the
    // function, the transaction included.
    const TUpdateProgressScope window(ShowUpdateProgress && !instructions.isEmpty());
    if (UpdateProgressForm())
        UpdateProgressForm()->SetMaximum(static_cast<int>(instructions.size()));
    RunTransaction([&] {
        QString status;
        for (const TXMLElement &instruction : instructions) {
            const QString action = instruction.Attribute(QStringLiteral("action"));
            const QString name = instruction.Attribute(QStringLiteral("NAME"));
            // Instructions with any other action change nothing, and the window shows the previous
            // status again.
            if (action == QLatin1String("copy")) {
                DownloadFile(name, folder);
                status = QStringLiteral("Копируется файл: ") + name;
            } else if (action == QLatin1String("delete")) {
                CheckRelativeName(name);
                // A deletion only sets the file aside; it is removed at the commit, or returned on
                // rollback.
                MoveAside(folder + QLatin1Char('\\') + name);
                status = QStringLiteral("Удаляется файл: ") + name;
            }
            if (UpdateProgressForm())
                UpdateProgressForm()->SetStatus(status);
        }
    });
}

bool ServerHasChanges(const TStringArray &names, const TXMLElement &description, const QString &client)
{
    // Any FILE element in the answer counts as a change. Unlike `UpdateFromServer`, no interrupted
    // update is repaired first.
    return !GetElementsByTagName(
        CompareWithServer(names, description, NormalizeFileName(client)), QStringLiteral("FILE"))
                .isEmpty();
}

} // namespace Zelkan
