#include "XmlTasks.h"

#include "ServerErrors.h"
#include "Updater_Params.h"
#include "XMLUtils.h"

using namespace Zelkan;

namespace {

QString publicTask(TServerState &state, const TXMLElement &task, const QString &action)
{
    const TXMLElement answer = NewElement(QStringLiteral("PUBLIC"));
    if (action == QLatin1String("get_finyears")) {
        for (const int year : state.Data.FinYears())
            answer.AppendElement(QStringLiteral("FINYEAR")).SetAttribute(QStringLiteral("YEAR"), QString::number(year));
    } else if (action == QLatin1String("budgetlist")) {
        bool ok = false;
        const int year = task.Attribute(QStringLiteral("FINYEAR")).toInt(&ok);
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
        return QString();
    }
    return answer.XML();
}

bool versionAdmissible(const QString &version, const QString &admissible)
{
    for (const QString &prefix : admissible.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString p = prefix.trimmed();
        if (p == QLatin1String("*") || version == p || version.startsWith(p + QLatin1Char('.')))
            return true;
    }
    return false;
}

QString clientUpdateTask(TServerState &state, const TXMLElement &task, const QString &action)
{
    const TXMLElement answer = NewElement(QStringLiteral("CLIENTUPDATE"));
    if (action == QLatin1String("get_resource_description")) {
        answer.SetAttribute(QStringLiteral("client_resource_description"),
            state.Data.Setting(QStringLiteral("update.resource_description"), DefaultResDescription()));
        answer.SetAttribute(QStringLiteral("client_update_type_default"),
            state.Data.Setting(QStringLiteral("update.type_default"), QStringLiteral("2")));
        for (const auto &[attribute, setting] : { std::pair { "client_share_folder", "update.share_folder" },
                 std::pair { "client_pathes_list", "update.pathes_list" } }) {
            const QString value = state.Data.Setting(QLatin1String(setting));
            if (!value.isEmpty())
                answer.SetAttribute(QLatin1String(attribute), value);
        }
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

// Behaviours the client must handle, on request.
QString demoTask(const QString &action)
{
    if (action == QLatin1String("error_with_details"))
        return ErrorAnswer(31, QStringLiteral("Документ не может быть проведён: превышен лимит бюджетных обязательств"),
            QStringLiteral("КБК 000 0104 0000000000 000, остаток лимита 0,00"), QStringLiteral("DOCUMENT_ID=4512"));
    if (action == QLatin1String("warnings_and_hints"))
        return QStringLiteral("<DEMO><WARNINGS><W>Дата документа позже текущей даты</W>"
                              "<W>Не заполнено основание платежа</W></WARNINGS>"
                              "<HINTS><H>Документ сохранён как черновик</H></HINTS><RESULT SAVED=\"1\"/></DEMO>");
    return QString();
}

} // namespace

QString ExecuteXmlTask(TServerState &state, qint32 sessionId, const QString &taskText, QString &logName)
{
    const TXMLElement task = LoadFromXML(taskText, false);
    if (!task)
        return ErrorAnswer(2, QStringLiteral("Неверное XML задание"));
    const QString tag = task.TagName();
    const QString action = task.Attribute(QStringLiteral("action"));
    logName = tag + QLatin1Char(' ') + action;

    QString answer;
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
        answer = demoTask(action);
    else if (const auto job = state.Data.JobAction(tag, action))
        answer = QStringLiteral("job started: %1").arg(state.Jobs.Start(sessionId, *job));

    if (answer.isEmpty())
        return ErrorAnswer(3, QStringLiteral("Неизвестное задание: %1").arg(logName.trimmed()));
    return answer;
}
