/*
 * Dispatches XML tasks of the application server by root tag and action attribute. ExecuteXmlTask
 * parses the text and passes it to one handler per tag. Each handler returns a result document, an
 * "error: " answer, or an empty string for an action it does not know, and an empty string becomes
 * error 3. Handlers draw on the shared TServerState: settings and data, sessions, jobs, stored
 * transfers and client files. A TASK batch feeds its children back through ExecuteXmlTask, so
 * batches can nest, and tags matched by no handler fall through to configured jobs.
 */
#include "XmlTasks.h"

#include "ServerErrors.h"
#include "Updater_Params.h"
#include "XMLUtils.h"

#include <algorithm>

using namespace Zelkan;

namespace {

// Answers PUBLIC tasks with a PUBLIC element holding the financial years, the budgets of one year,
// or the login parameters.
QString publicTask(TServerState &state, const TXMLElement &task, const QString &action)
{
    const TXMLElement answer = NewElement(QStringLiteral("PUBLIC"));
    if (action == QLatin1String("get_finyears")) {
        for (const int year : state.Data.FinYears())
            answer.AppendElement(QStringLiteral("FINYEAR")).SetAttribute(QStringLiteral("YEAR"), QString::number(year));
    } else if (action == QLatin1String("budgetlist")) {
        bool ok = false;
        const int year = task.Attribute(QStringLiteral("FINYEAR")).toInt(&ok);
        // A missing or non-numeric FINYEAR gives error 11 instead of an empty list.
        if (!ok)
            return ErrorAnswer(11, QStringLiteral("Не указан финансовый год"));
        for (const TServerData::TBudget &budget : state.Data.Budgets(year)) {
            const TXMLElement item = answer.AppendElement(QStringLiteral("BUDGET"));
            item.SetAttribute(QStringLiteral("ID"), QString::number(budget.Id));
            item.SetAttribute(QStringLiteral("CAPTION"), budget.Caption);
            item.SetAttribute(
                QStringLiteral("PARENT_ID"), budget.ParentId ? QString::number(*budget.ParentId) : QString());
            item.SetAttribute(QStringLiteral("CURDATE"), budget.CurDate);
        }
    } else if (action == QLatin1String("login_params")) {
        answer.SetAttribute(QStringLiteral("authentication.incorrect_password_count"),
            state.Data.Setting(QStringLiteral("login.incorrect_password_count"), QStringLiteral("0")));
    } else {
        // An empty answer tells ExecuteXmlTask that the action is unknown.
        return QString();
    }
    return answer.XML();
}

// Matches a version against a comma-separated admissible list: "*" admits everything; otherwise a
// trimmed part must equal the version or be followed by a dot within it. With "3.1, 4", versions
// 3.1.7 and 4.0 pass, 3.10 fails, and an empty list admits nothing.
bool versionAdmissible(const QString &version, const QString &admissible)
{
    for (const QString &prefix : admissible.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString p = prefix.trimmed();
        if (p == QLatin1String("*") || version == p || version.startsWith(p + QLatin1Char('.')))
            return true;
    }
    return false;
}

// Answers CLIENTUPDATE tasks with the resource description and update settings, a comparison of
// the client's files with the server's, one part of a client file, or a version check.
QString clientUpdateTask(TServerState &state, const TXMLElement &task, const QString &action)
{
    const TXMLElement answer = NewElement(QStringLiteral("CLIENTUPDATE"));
    if (action == QLatin1String("get_resource_description")) {
        answer.SetAttribute(QStringLiteral("client_resource_description"),
            state.Data.Setting(QStringLiteral("update.resource_description"), DefaultResDescription()));
        answer.SetAttribute(QStringLiteral("client_update_type_default"),
            state.Data.Setting(QStringLiteral("update.type_default"), QStringLiteral("2")));
        // The share folder and the path list appear only when their settings are non-empty, so a
        // missing attribute means the setting is unset.
        for (const auto &[attribute, setting] : { std::pair { "client_share_folder", "update.share_folder" },
                 std::pair { "client_pathes_list", "update.pathes_list" } }) {
            const QString value = state.Data.Setting(QLatin1String(setting));
            if (!value.isEmpty())
                answer.SetAttribute(QLatin1String(attribute), value);
        }
    } else if (action == QLatin1String("compare_files")) {
        QList<TClientFiles::TClientFile> files;
        // The client's files arrive as FILE items inside an outer FILE element; a non-numeric SIZE
        // reads as 0.
        const TXMLElement held = GetFirstElement(task, QStringLiteral("FILE"));
        for (TXMLElement file = GetFirstElement(held, QStringLiteral("FILE")); file; file = GetNextElement(file))
            files.append({ file.Attribute(QStringLiteral("NAME")), file.Attribute(QStringLiteral("SIZE")).toLongLong(),
                file.Attribute(QStringLiteral("TIME")) });
        TStringArray names;
        const TXMLElement chosen = GetFirstElement(task, QStringLiteral("RESOURCE"));
        for (TXMLElement resource = GetFirstElement(chosen, QStringLiteral("RESOURCE")); resource;
             resource = GetNextElement(resource))
            names.append(resource.Attribute(QStringLiteral("NAME")));
        // The requested resource names are resolved to paths through the same description that
        // get_resource_description serves.
        const TXMLElement description = LoadFromXML(
            state.Data.Setting(QStringLiteral("update.resource_description"), DefaultResDescription()), false);
        for (const TClientFiles::TInstruction &instruction :
            state.ClientFiles.Compare(files, GetResourcePaths(names, description))) {
            const TXMLElement item = answer.AppendElement(QStringLiteral("FILE"));
            item.SetAttribute(QStringLiteral("action"), instruction.Action);
            item.SetAttribute(QStringLiteral("NAME"), instruction.Name);
        }
    } else if (action == QLatin1String("get_file")) {
        QByteArray bytes;
        bool finished = false;
        QString time;
        // Every failure of Part is reported as error 22, not only an unknown name.
        if (!state.ClientFiles.Part(task.Attribute(QStringLiteral("file_name")),
                task.Attribute(QStringLiteral("offset")).toLongLong(),
                task.Attribute(QStringLiteral("max_size")).toLongLong(), bytes, finished, time))
            return ErrorAnswer(22,
                QStringLiteral("Файл %1 не найден среди файлов клиента")
                    .arg(task.Attribute(QStringLiteral("file_name"))));
        const TXMLElement file = answer.AppendElement(QStringLiteral("FILE"));
        // part_size is the raw byte count; the element text carries those same bytes as base64.
        file.SetAttribute(QStringLiteral("part_size"), QString::number(bytes.size()));
        file.SetAttribute(QStringLiteral("finished"), finished ? QStringLiteral("1") : QStringLiteral("0"));
        file.SetAttribute(QStringLiteral("time"), time);
        file.AppendText(QString::fromLatin1(bytes.toBase64()));
    } else if (action == QLatin1String("check_client_version")) {
        const bool valid = versionAdmissible(task.Attribute(QStringLiteral("client_version")),
            state.Data.Setting(QStringLiteral("client.admissible_versions")));
        answer.SetAttribute(QStringLiteral("valid_version"), valid ? QStringLiteral("1") : QStringLiteral("0"));
        answer.SetAttribute(QStringLiteral("ignore_validate"),
            state.Data.Setting(QStringLiteral("client.ignore_validate"), QStringLiteral("0")));
    } else {
        return QString();
    }
    return answer.XML();
}

// Walks the ignore_exception elements reached from the task and reports whether one of them has
// exactly this id.
bool ignored(const TXMLElement &task, const QString &id)
{
    for (TXMLElement item = GetFirstElement(task, QStringLiteral("ignore_exception")); item;
         item = GetNextElement(item)) {
        if (item.Attribute(QStringLiteral("id")) == id)
            return true;
    }
    return false;
}

// A file element of `files_for_transfer`.
void announceFile(const TXMLElement &files, const QString &ident, const QString &type)
{
    const TXMLElement file = files.AppendElement(QStringLiteral("file"));
    file.SetAttribute(QStringLiteral("data_packet_ident"), ident);
    file.SetAttribute(QStringLiteral("transfer_type"), type);
}

// Fills size bytes with the letters A to Z, repeating, so 28 bytes end in ZAB.
QByteArray demoFileBytes(qsizetype size)
{
    QByteArray bytes;
    bytes.reserve(size);
    for (qsizetype i = 0; i < size; ++i)
        bytes.append(static_cast<char>('A' + i % 26));
    return bytes;
}

// Behaviours the client must handle, on request.
QString demoTask(TServerState &state, qint32 sessionId, const TXMLElement &task, const QString &action)
{
    if (action == QLatin1String("end_session")) {
        // As if the session had expired: the next task of it gets error code 8.
        state.Sessions.Close(sessionId);
        return QStringLiteral("<DEMO SESSION_ENDED=\"1\"/>");
    }
    if (action == QLatin1String("ignorable")) {
        // Success needs both LIMIT and DATE ignored; otherwise error 40 lists both codes, with
        // their parameters, under IGNORE_PARAMS.
        if (ignored(task, QStringLiteral("LIMIT")) && ignored(task, QStringLiteral("DATE")))
            return QStringLiteral("<DEMO><RESULT SAVED=\"1\" IGNORED=\"2\"/></DEMO>");
        return QStringLiteral("error: <ERROR code=\"40\"><IGNORE_PARAMS><IGNORE_PARAMS CODE=\"LIMIT\" PARAM=\"4512\"/>"
                              "<IGNORE_PARAMS CODE=\"DATE\" PARAM=\"2026-12-31\"/></IGNORE_PARAMS>"
                              "<MESSAGE><![CDATA[Превышен лимит бюджетных обязательств; дата документа позже "
                              "окончания года]]></MESSAGE></ERROR>");
    }
    if (action == QLatin1String("ignorable_plain")) {
        // Here the ignorable id is the error code 41 itself, and IGNORE_PARAMS is empty.
        if (ignored(task, QStringLiteral("41")))
            return QStringLiteral("<DEMO><RESULT SAVED=\"1\"/></DEMO>");
        return QStringLiteral("error: <ERROR code=\"41\"><IGNORE_PARAMS/><MESSAGE><![CDATA[Остаток по счёту станет "
                              "отрицательным]]></MESSAGE></ERROR>");
    }
    if (action == QLatin1String("file_in_cdata") || action == QLatin1String("file_by_id")) {
        // The size attribute is clamped to 0 to 256 MiB, and a zero, missing or non-numeric value
        // gives 1000 bytes.
        const qsizetype size
            = std::clamp<qint64>(task.Attribute(QStringLiteral("size")).toLongLong(), 0, 256 * 1024 * 1024);
        const QByteArray bytes = demoFileBytes(size > 0 ? size : 1000);
        const TXMLElement answer = NewElement(QStringLiteral("DEMO"));
        const TXMLElement files = answer.AppendElement(QStringLiteral("files_for_transfer"));
        // in_cdata embeds the bytes as base64 in the file element; the other action stores them in
        // the transfer table and names only the id, which getPart then serves in parts.
        if (action == QLatin1String("file_in_cdata")) {
            announceFile(files, QStringLiteral("report.txt"), QStringLiteral("in_cdata"));
            GetFirstElement(files, QStringLiteral("file")).AppendCDATA(QString::fromLatin1(bytes.toBase64()));
        } else {
            announceFile(files, QStringLiteral("export.dat"), QStringLiteral("by_file_transfer_id"));
            GetFirstElement(files, QStringLiteral("file"))
                .SetAttribute(QStringLiteral("file_transfer_id"), state.Transfers.Add(bytes));
        }
        // SIZE reports the raw byte count, before base64.
        answer.AppendElement(QStringLiteral("RESULT"))
            .SetAttribute(QStringLiteral("SIZE"), QString::number(bytes.size()));
        return answer.XML();
    }
    // Error 31 carries all three texts: message, alternative message and parameters.
    if (action == QLatin1String("error_with_details"))
        return ErrorAnswer(31, QStringLiteral("Документ не может быть проведён: превышен лимит бюджетных обязательств"),
            QStringLiteral("КБК 000 0104 0000000000 000, остаток лимита 0,00"), QStringLiteral("DOCUMENT_ID=4512"));
    if (action == QLatin1String("warnings_and_hints"))
        return QStringLiteral("<DEMO><WARNINGS><W>Дата документа позже текущей даты</W>"
                              "<W>Не заполнено основание платежа</W></WARNINGS>"
                              "<HINTS><H>Документ сохранён как черновик</H></HINTS><RESULT SAVED=\"1\"/></DEMO>");
    return QString();
}

// Serves parts of a stored transfer, or drops it; dropPart gives the same answer for an unknown
// id.
QString filePartTask(TServerState &state, const TXMLElement &task, const QString &action)
{
    const QString id = task.Attribute(QStringLiteral("file_transfer_id"));
    if (action == QLatin1String("dropPart")) {
        state.Transfers.Drop(id);
        return QStringLiteral("<STOREDATAONCLIENTINFILEPROCESSOR/>");
    }
    if (action != QLatin1String("getPart"))
        return QString();
    const auto part = state.Transfers.Part(
        id, task.Attribute(QStringLiteral("from")).toLongLong(), task.Attribute(QStringLiteral("length")).toLongLong());
    // An unknown id, a from that is missing or below 1, or a negative length all end here as error
    // 23.
    if (!part)
        return ErrorAnswer(23, QStringLiteral("Пакет данных %1 не найден").arg(id));
    const TXMLElement answer = NewElement(QStringLiteral("STOREDATAONCLIENTINFILEPROCESSOR"));
    answer.SetAttribute(QStringLiteral("file_body_part_length"), QString::number(part->size()));
    answer.AppendCDATA(QString::fromLatin1(part->toBase64()));
    return answer.XML();
}

// A batch: every subtask in order; the first that fails ends the batch with its error in
// `errStr`, and the subtasks after it get no result.
QString batchTask(TServerState &state, qint32 sessionId, const TXMLElement &task)
{
    const TXMLElement answer = NewElement(QStringLiteral("TASK"));
    for (TXMLElement sub = GetFirstChildElement(task); sub; sub = sub.NextSiblingElement()) {
        if (sub.TagName() == QLatin1String("ignore_exception"))
            continue;
        QString name;
        // Each subtask is serialized and parsed again by ExecuteXmlTask under the batch's session,
        // so a nested TASK runs as a nested batch; its log name is discarded.
        const QString result = ExecuteXmlTask(state, sessionId, sub.XML(), name);
        // A started job counts as a failure here and ends the batch with error 24.
        if (result.startsWith(QLatin1String("error")) || result.startsWith(QLatin1String("job started:"))) {
            const TXMLElement failed = answer.AppendElement(sub.TagName());
            failed.SetAttribute(QStringLiteral("completed"), QStringLiteral("false"));
            failed.SetAttribute(QStringLiteral("errStr"),
                result.startsWith(QLatin1String("error"))
                    ? result.mid(7)
                    : ErrorDocument(24, QStringLiteral("Фоновое задание в пакете недопустимо")));
            break;
        }
        // A result that does not parse as XML is left out of the batch answer without ending the
        // batch.
        const TXMLElement done = LoadFromXML(result, false);
        if (done) {
            done.SetAttribute(QStringLiteral("completed"), QStringLiteral("true"));
            answer.AppendChild(done);
        }
    }
    return answer.XML();
}

} // namespace

QString ExecuteXmlTask(TServerState &state, qint32 sessionId, const QString &taskText, QString &logName)
{
    const TXMLElement task = LoadFromXML(taskText, false);
    // Text that does not parse gives error 2 and leaves logName untouched.
    if (!task)
        return ErrorAnswer(2, QStringLiteral("Неверное XML задание"));
    const QString tag = task.TagName();
    const QString action = task.Attribute(QStringLiteral("action"));
    // logName is set before dispatch so that even an unknown task is named in error 3; trimmed
    // drops the trailing space when the action is empty.
    logName = tag + QLatin1Char(' ') + action;

    QString answer;
    // Tags are tried in order. MENUITEM and HEART_BEAT match only with their one action, and the
    // menu setting is HTML-escaped because it goes into an attribute. Any other tag and action is
    // looked up as a configured job, whose number is returned as "job started: N".
    if (tag == QLatin1String("PUBLIC"))
        answer = publicTask(state, task, action);
    else if (tag == QLatin1String("CLIENTUPDATE"))
        answer = clientUpdateTask(state, task, action);
    else if (tag == QLatin1String("MENUITEM") && action == QLatin1String("get_invisible"))
        answer = QStringLiteral("<MENUITEM invisible=\"%1\"/>")
                     .arg(state.Data.Setting(QStringLiteral("menu.invisible")).toHtmlEscaped());
    else if (tag == QLatin1String("HEART_BEAT") && action == QLatin1String("touch"))
        answer = QStringLiteral("<HEART_BEAT/>");
    else if (tag == QLatin1String("DEMO"))
        answer = demoTask(state, sessionId, task, action);
    else if (tag == QLatin1String("TASK"))
        answer = batchTask(state, sessionId, task);
    else if (tag == QLatin1String("STOREDATAONCLIENTINFILEPROCESSOR"))
        answer = filePartTask(state, task, action);
    else if (const auto job = state.Data.JobAction(tag, action))
        answer = QStringLiteral("job started: %1").arg(state.Jobs.Start(sessionId, *job));

    // Both a handler's empty answer and a tag that matches nothing end here.
    if (answer.isEmpty())
        return ErrorAnswer(3, QStringLiteral("Неизвестное задание: %1").arg(logName.trimmed()));
    return answer;
}
