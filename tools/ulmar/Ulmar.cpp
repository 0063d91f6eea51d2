/*
 * Implements a command-line client for the application server. RunUlmar declares the options,
 * installs a TTerminalPresenter that answers questions according to --yes or --no, and calls run,
 * which dispatches on the first positional argument. Most commands first call connectServer, which
 * reads the settings file, logs in as the named user or anonymously, and registers a TRelogin so
 * that a lost session is opened again with the same credentials. Commands send XML tasks through
 * ExecXML or the job manager, page through data-set providers, or check and apply client file
 * updates; results go to standard output as text or compact JSON, and progress and errors go to
 * standard error. Errors propagate as exceptions, and RunUlmar maps each kind to an exit code.
 */
#include "Ulmar.h"

#include "ClientUpdateUtils.h"
#include "JobManager.h"
#include "JobResultHandler.h"
#include "KsFileUtils.h"
#include "NStringUtils.h"
#include "ProcessJob_Form.h"
#include "ServIntf.h"
#include "ServerUpdate.h"
#include "TerminalPresenter.h"
#include "Updater_Params.h"
#include "Utils.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QDir>
#include <QTimer>

#include <csignal>
#include <termios.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <iostream>

using namespace Zelkan;

namespace {

// Thrown for wrong arguments or missing inputs; RunUlmar prints the message with the help text and
// returns UlmarUsage.
struct UsageError
{
    QString Message;
};

void out(const QString &text)
{
    // Standard output is always UTF-8, while messages on standard error use the local encoding.
    std::fprintf(stdout, "%s\n", text.toUtf8().constData());
}

void printJson(const QJsonObject &object)
{
    // Each object is printed as one compact line, so exec with several tasks gives one JSON line
    // per task.
    std::fprintf(stdout, "%s\n", QJsonDocument(object).toJson(QJsonDocument::Compact).constData());
}

// The password from a file, the environment or the terminal without echo; never from the
// command line, where other users of the machine could read it.
QString password(const QCommandLineParser &parser)
{
    // The sources are tried in order: the file, then the environment variable, then the terminal.
    // Only the first line of the file is used, trimmed.
    if (parser.isSet(QStringLiteral("password-file"))) {
        QFile file(parser.value(QStringLiteral("password-file")));
        if (!file.open(QIODevice::ReadOnly))
            throw UsageError { QStringLiteral("Не удалось прочитать файл пароля %1").arg(file.fileName()) };
        return QString::fromUtf8(file.readLine()).trimmed();
    }
    if (qEnvironmentVariableIsSet("ULMAR_PASSWORD"))
        return qEnvironmentVariable("ULMAR_PASSWORD");
    // Without a terminal there is nowhere to prompt, so scripts must give the file or the
    // variable.
    if (!isatty(STDIN_FILENO))
        throw UsageError { QStringLiteral("Пароль не задан: --password-file, ULMAR_PASSWORD или ввод с терминала") };
    std::fprintf(stderr, "Пароль: ");
    termios saved {};
    tcgetattr(STDIN_FILENO, &saved);
    termios silent = saved;
    // Echo is turned off only while the line is read, and the saved settings are restored right
    // after. The extra newline stands in for the Enter that was not echoed.
    silent.c_lflag &= ~tcflag_t(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &silent);
    std::string line;
    std::getline(std::cin, line);
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::fprintf(stderr, "\n");
    return QString::fromStdString(line);
}

TDateTime workDate(const QCommandLineParser &parser)
{
    if (!parser.isSet(QStringLiteral("date")))
        return std::trunc(Now());
    try {
        return NStringToDateTime(parser.value(QStringLiteral("date")));
    } catch (const Exception &) {
        // A date the converter rejects becomes a usage error that quotes the given text.
        throw UsageError {
            QStringLiteral("--date ожидает дату ГГГГ-ММ-ДД: %1").arg(parser.value(QStringLiteral("date")))
        };
    }
}

// Logs in again with the same credentials when the server lost the session, so a long
// command or script goes on unattended.
class TRelogin final : public ILoginForm
{
public:
    TRelogin(QString user, QString password, qint64 budget, TDateTime date)
        : m_user(std::move(user))
        , m_password(std::move(password))
        , m_budget(budget)
        , m_date(date)
    {
    }
    // Always reports success. An empty user means the first connection was anonymous, so the
    // reconnect is anonymous too; otherwise the budget and date of the first login are used again.
    bool Logon() override
    {
        std::fprintf(stderr, "Сессия на сервере завершена; повторный вход\n");
        if (m_user.isEmpty())
            InitializeNoBodyServer();
        else
            InitializeServer(m_user, m_password, m_budget, m_date);
        return true;
    }

private:
    QString m_user;
    QString m_password;
    qint64 m_budget;
    TDateTime m_date;
};

void connectServer(const QCommandLineParser &parser)
{
    // A --ini name is taken from the current folder; the default lies beside the program.
    IniFileName = parser.isSet(QStringLiteral("ini"))
        ? QFileInfo(parser.value(QStringLiteral("ini"))).absoluteFilePath()
        : QCoreApplication::applicationDirPath() + QStringLiteral("/Ulmar2Clnt.ini");
    Init();
    if (parser.isSet(QStringLiteral("user"))) {
        const QString user = parser.value(QStringLiteral("user"));
        const QString secret = password(parser);
        // --budget defaults to "0", and toLongLong also gives 0 for text that is not a number.
        const qint64 budget = parser.value(QStringLiteral("budget")).toLongLong();
        const TDateTime date = workDate(parser);
        InitializeServer(user, secret, budget, date);
        // TRelogin is registered only after the first login succeeded; an exception from
        // InitializeServer skips it.
        RegisterLoginForm(std::make_shared<TRelogin>(user, secret, budget, date));
    } else {
        InitializeNoBodyServer();
        RegisterLoginForm(std::make_shared<TRelogin>(QString(), QString(), 0, 0));
    }
}

QString taskText(const QString &argument)
{
    // An argument starting with @ names a UTF-8 file read whole, so a task that itself starts with
    // @ cannot be given inline.
    if (!argument.startsWith(QLatin1Char('@')))
        return argument;
    QFile file(argument.mid(1));
    if (!file.open(QIODevice::ReadOnly))
        throw UsageError { QStringLiteral("Не удалось прочитать файл задания %1").arg(file.fileName()) };
    return QString::fromUtf8(file.readAll());
}

// Only the SIGINT handler sets it; volatile sig_atomic_t is the type a signal handler may write.
volatile std::sig_atomic_t interrupted = 0;

QString bar(int position, int maximum, int width)
{
    // Position 5 of 10 with width 20 fills 10 cells. qBound keeps positions past the maximum
    // inside the bar, and a maximum of 0 gives an empty bar.
    const int filled = maximum > 0 ? qBound(0, position * width / maximum, width) : 0;
    return QStringLiteral("[") + QString(filled, QLatin1Char('#')) + QString(width - filled, QLatin1Char('.'))
        + QStringLiteral("]");
}

QString clock(TDateTime duration)
{
    const TDateTimeParts p = DecodeDateTime(duration);
    // Each part is padded to two digits, for example 01:05:09.
    return QStringLiteral("%1:%2:%3")
        .arg(p.Hour, 2, 10, QLatin1Char('0'))
        .arg(p.Minute, 2, 10, QLatin1Char('0'))
        .arg(p.Second, 2, 10, QLatin1Char('0'));
}

// One line of job progress: both bars with counts, elapsed and remaining time.
void showProgress(const TJobInfo &job)
{
    const TTransactStatus &s = job.Status();
    const TDateTime now = Now();
    // The estimate may be empty, and it is then shown as --:--:--.
    const auto estimate = EstimateRemainingTime(s.AllPosition, s.AllMax, job.CreateTime(), now);
    const QString line
        = QStringLiteral("\r%1 %2/%3 %4 %5/%6  %7 / ~%8  %9")
              .arg(bar(s.AllPosition, s.AllMax, 20))
              .arg(s.AllPosition)
              .arg(s.AllMax)
              .arg(bar(s.LocalPosition, s.LocalMax, 10))
              .arg(s.LocalPosition)
              .arg(s.LocalMax)
              .arg(clock(now - job.CreateTime()), estimate ? clock(estimate->Remaining) : QStringLiteral("--:--:--"),
                  s.LocalCaption.left(40));
    // \r returns to the start of the line and \033[K clears the rest, so a shorter line leaves no
    // old characters. No newline is written, so each refresh overwrites the last one.
    std::fprintf(stderr, "%s\033[K", line.toLocal8Bit().constData());
}

void saveFiles(IExecXMLResult &result, const QString &folder)
{
    QStringList names;
    QStringList idents;
    // names gives the files copied from, and idents gives the target names; only the last part of
    // each ident is kept, so folders in it are dropped.
    result.getFiles(QString(), 0, names, idents);
    QDir().mkpath(folder);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString target = QDir(folder).filePath(QFileInfo(idents.at(i)).fileName());
        // QFile::copy does not overwrite, so an existing target is removed first.
        QFile::remove(target);
        if (!QFile::copy(names.at(i), target))
            throw EInOutError(QStringLiteral("Не удалось сохранить файл %1").arg(target));
        std::fprintf(stderr, "\nСохранён файл %s", target.toLocal8Bit().constData());
    }
}

// Runs a task as a server job, with progress on the terminal; Ctrl+C asks the server to
// cancel it.
int runJob(const QCommandLineParser &parser, const QString &text)
{
    const TXMLElement task = LoadFromXML(text, false);
    // A null element means the text did not parse as XML.
    if (!task)
        throw UsageError { QStringLiteral("Задание не является XML: %1").arg(text) };
    bool done = false;
    QString resultText;
    std::unique_ptr<Exception> failure;
    // The callback may run before RunXMLJobEx returns, hence the done check below. It records
    // completion, takes the error, and on success keeps the result text and saves the files if
    // asked.
    const qint32 job = TJobResultHandler::RunXMLJobEx(
        task, nullptr, false, true, [&](IExecXMLResult &result, std::unique_ptr<Exception> &error) {
            done = true;
            failure = std::move(error);
            if (failure)
                return;
            resultText = result.getResultText();
            if (parser.isSet(QStringLiteral("save-files")))
                saveFiles(result, parser.value(QStringLiteral("save-files")));
        });
    bool cancelRequested = false;
    // The wait is skipped when the job has already finished or no job id was returned.
    if (!done && job >= 0) {
        const int subscription = TheJobManager().AddEvent([job](TJobEventCode code, TJobInfo *) {
            if (code == evJobsRefreshed)
                if (const TJobInfo *info = TheJobManager().GetJobByJobID(job))
                    showProgress(*info);
        });
        // The handler only sets the flag. The timer acts on it inside the event loop, checking
        // every 100 ms, and only the first Ctrl+C sends a cancel.
        std::signal(SIGINT, [](int) { interrupted = 1; });
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (interrupted && !cancelRequested) {
                cancelRequested = true;
                std::fprintf(stderr, "\nОтмена задания запрошена\n");
                TheJobManager().CancelJob(job);
            }
        });
        watch.start(100);
        // Runs the event loop until the callback sets done; progress lines arrive through the job
        // manager events.
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // The default handler and the subscription are restored before any result is printed.
        std::signal(SIGINT, SIG_DFL);
        TheJobManager().DeleteEvent(subscription);
        std::fprintf(stderr, "\n");
    }
    if (failure) {
        // After a requested cancel, the job's error is reported as EAbort, which gives
        // UlmarCancelled; otherwise the job's own error is raised.
        if (cancelRequested)
            throw EAbort();
        failure->Raise();
    }
    parser.isSet(QStringLiteral("json")) ? printJson({ { "job", job }, { "result", resultText } }) : out(resultText);
    return UlmarOk;
}

QString csvField(const QString &value)
{
    // Only values with a comma, quote or newline are quoted, with inner quotes doubled; a"b,c
    // becomes "a""b,c".
    if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char('\n')))
        return value;
    return QLatin1Char('"') + QString(value).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// Reads a data-set provider to its end, page by page after the last ID.
int fetch(const QCommandLineParser &parser, const QString &provider)
{
    const QString format = parser.value(QStringLiteral("format"));
    if (format != QLatin1String("csv") && format != QLatin1String("json"))
        throw UsageError { QStringLiteral("--format ожидает csv или json") };
    TFetchRequest request;
    request.fields = parser.value(QStringLiteral("fields")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // With no --fields the list stays empty and nothing is added. Otherwise ID is put first when
    // missing and later hidden from the output through first = 1.
    const bool addedId
        = !request.fields.isEmpty() && !request.fields.contains(QStringLiteral("ID"), Qt::CaseInsensitive);
    if (addedId)
        request.fields.prepend(QStringLiteral("ID")); // pages run after the last ID
    // Text that is not a number gives 0 and is refused.
    request.maxRows = parser.value(QStringLiteral("max-rows")).toInt();
    if (request.maxRows <= 0)
        throw UsageError { QStringLiteral("--max-rows ожидает положительное число") };
    QJsonArray rows;
    bool headerDone = false;
    for (;;) {
        const TFetchResult page = GetServIntf()->Fetch(provider, request);
        // Every page must include the ID column, because the next request starts after the last
        // ID.
        const qsizetype idColumn = page.header.indexOf(QStringLiteral("ID"));
        if (idColumn < 0)
            throw UsageError { QStringLiteral("Источник %1 не отдаёт поле ID").arg(provider) };
        const qsizetype first = addedId ? 1 : 0;
        if (format == QLatin1String("csv") && !headerDone) {
            QStringList header = page.header.mid(first);
            for (QString &name : header)
                name = csvField(name);
            out(header.join(QLatin1Char(',')));
            headerDone = true;
        }
        // The data is column-major: data[k] is column k and data[k][r] is row r, so the row count
        // comes from the first column.
        const qsizetype count = page.data.isEmpty() ? 0 : page.data.first().size();
        for (qsizetype r = 0; r < count; ++r) {
            QStringList values;
            QJsonObject object;
            for (qsizetype k = first; k < page.header.size(); ++k) {
                values << csvField(page.data.at(k).at(r));
                object.insert(page.header.at(k), page.data.at(k).at(r));
            }
            if (format == QLatin1String("csv"))
                out(values.join(QLatin1Char(',')));
            else
                rows.append(object);
        }
        // Stops when the server marks the data finished or returns an empty page.
        if (page.finished || count == 0)
            break;
        request.indexFieldNames = { QStringLiteral("ID") };
        // The next page asks for rows after the last row's ID.
        request.indexFieldValues = { page.data.at(idColumn).last() };
    }
    // CSV is printed page by page, while JSON is collected in memory and printed once at the end.
    if (format == QLatin1String("json"))
        printJson({ { "provider", provider }, { "rows", rows } });
    return UlmarOk;
}

// Checks or applies an update of a folder of client files by the effective update kind,
// or from the shared folder given with --share.
int update(const QCommandLineParser &parser, const QString &mode)
{
    if (mode != QLatin1String("check") && mode != QLatin1String("apply"))
        throw UsageError { QStringLiteral("update ожидает check или apply") };
    InitUpdater();
    LoadResourceDescription();
    TUpdaterParams &params = *UpdaterParams();
    TStringArray names = params.GetClientResource();
    // The UPDATER resource is always included, even when the client resource list lacks it.
    if (ArrayFind(names, QStringLiteral("UPDATER")) < 0)
        names << QStringLiteral("UPDATER");
    const TXMLElement description = params.GetResDescElement();
    const QString folder = NormalizeFileName(parser.isSet(QStringLiteral("folder"))
            ? QFileInfo(parser.value(QStringLiteral("folder"))).absoluteFilePath()
            : QCoreApplication::applicationDirPath());
    QString share = parser.value(QStringLiteral("share"));
    const int kind = params.UpdateKind();
    // --share wins; otherwise the update kind chooses the configured path or the first reachable
    // path of the extended list.
    if (share.isEmpty() && kind == ukSharedFolder)
        share = params.Path();
    if (share.isEmpty() && kind == ukExtendedList)
        share = FirstAccessiblePath(params.ExPathes(), false);
    // Updates are off for ukNone, and for ukServerDefault while isTakedServer() is false.
    if (share.isEmpty() && (kind == ukNone || (kind == ukServerDefault && !params.isTakedServer()))) {
        out(QStringLiteral("Обновление на этом рабочем месте отключено"));
        return UlmarOk;
    }
    const QString source = share.isEmpty() ? QStringLiteral("сервер приложений") : share;
    if (mode == QLatin1String("check")) {
        // check only compares, without changing any files.
        const bool changes = share.isEmpty() ? ServerHasChanges(names, description, folder)
                                             : ShareHasChanges(names, description, folder, share);
        parser.isSet(QStringLiteral("json"))
            ? printJson({ { "changes", changes }, { "source", source } })
            : out(changes ? QStringLiteral("Есть обновления (%1)").arg(source) : QStringLiteral("Обновлений нет"));
        return UlmarOk;
    }
    // The global flag turns on update progress, which TTerminalPresenter prints as status lines.
    ShowUpdateProgress = true;
    if (share.isEmpty())
        UpdateFromServer(names, description, folder);
    else
        UpdateFromShare(names, description, folder, share);
    out(QStringLiteral("Файлы клиента обновлены (%1)").arg(source));
    return UlmarOk;
}

int run(const QCommandLineParser &parser, const QStringList &positional)
{
    const QString command = positional.value(0);
    const bool json = parser.isSet(QStringLiteral("json"));
    if (command == QLatin1String("ping")) {
        connectServer(parser);
        QElapsedTimer timer;
        timer.start();
        ExecXML(QStringLiteral("<HEART_BEAT action=\"touch\"/>"));
        // Nanoseconds are turned into milliseconds and shown with one decimal, for example 12.3.
        const double ms = timer.nsecsElapsed() / 1e6;
        json ? printJson({ { "ok", true }, { "round_trip_ms", ms } })
             : out(QStringLiteral("Сервер доступен, время ответа %1 мс").arg(ms, 0, 'f', 1));
    } else if (command == QLatin1String("login")) {
        if (!parser.isSet(QStringLiteral("user")))
            throw UsageError { QStringLiteral("login требует --user") };
        connectServer(parser);
        const qint32 session = GetServIntf()->GetSessionID();
        json ? printJson({ { "user", parser.value(QStringLiteral("user")) }, { "session", session } })
             : out(
                 QStringLiteral("Вход выполнен: %1, сессия %2").arg(parser.value(QStringLiteral("user"))).arg(session));
    } else if (command == QLatin1String("years")) {
        connectServer(parser);
        const TXMLDocument answer = ParseResult(ExecXML(QStringLiteral("<PUBLIC action=\"get_finyears\"/>")));
        QJsonArray years;
        for (const TXMLElement &year : GetElementsByTagName(answer.DocumentElement(), QStringLiteral("FINYEAR")))
            years.append(year.Attribute(QStringLiteral("YEAR")).toInt());
        if (json)
            printJson({ { "years", years } });
        else
            for (const QJsonValue &year : std::as_const(years))
                out(QString::number(year.toInt()));
    } else if (command == QLatin1String("budgets")) {
        connectServer(parser);
        const QString year = parser.isSet(QStringLiteral("year")) ? parser.value(QStringLiteral("year"))
                                                                  : QString::number(DecodeDateTime(Now()).Year);
        const TXMLElement task = NewElement(QStringLiteral("PUBLIC"));
        task.SetAttribute(QStringLiteral("action"), QStringLiteral("budgetlist"));
        task.SetAttribute(QStringLiteral("FINYEAR"), year);
        const QList<TXMLElement> budgets
            = GetElementsByTagName(ParseResult(ExecXML(task.XML())).DocumentElement(), QStringLiteral("BUDGET"));
        QJsonArray list;
        QHash<QString, int> depth;
        for (const TXMLElement &budget : budgets) {
            const QString parent = budget.Attribute(QStringLiteral("PARENT_ID"));
            // The depth is one more than the parent's, which needs parents to be listed before
            // their children. An unknown parent gives level 1, because value() returns 0. Example:
            // root 0, child 1, grandchild 2, indented by two spaces per level.
            const int level = parent.isEmpty() ? 0 : depth.value(parent) + 1;
            depth.insert(budget.Attribute(QStringLiteral("ID")), level);
            list.append(QJsonObject { { "id", budget.Attribute(QStringLiteral("ID")).toLongLong() },
                { "parent_id", parent.isEmpty() ? QJsonValue() : QJsonValue(parent.toLongLong()) },
                { "caption", budget.Attribute(QStringLiteral("CAPTION")) },
                { "date", budget.Attribute(QStringLiteral("CURDATE")) } });
            if (!json)
                out(QString(level * 2, QLatin1Char(' ')) + budget.Attribute(QStringLiteral("CAPTION"))
                    + QStringLiteral("  [") + budget.Attribute(QStringLiteral("ID")) + QLatin1Char(']'));
        }
        if (json)
            printJson({ { "year", year.toInt() }, { "budgets", list } });
    } else if (command == QLatin1String("exec")) {
        if (positional.size() < 2)
            throw UsageError { QStringLiteral("exec ожидает задание или @ФАЙЛ") };
        connectServer(parser);
        // Each result is printed right after its task, and an exception stops the tasks still to
        // come.
        for (const QString &task : positional.mid(1)) { // several tasks run in order, in one session
            const QString result = ExecXML(taskText(task));
            json ? printJson({ { "result", result } }) : out(result);
        }
    } else if (command == QLatin1String("job")) {
        if (positional.size() != 2)
            throw UsageError { QStringLiteral("job ожидает задание или @ФАЙЛ") };
        connectServer(parser);
        return runJob(parser, taskText(positional.at(1)));
    } else if (command == QLatin1String("fetch")) {
        if (positional.size() != 2)
            throw UsageError { QStringLiteral("fetch ожидает имя источника данных") };
        connectServer(parser);
        return fetch(parser, positional.at(1));
    } else if (command == QLatin1String("update")) {
        if (positional.size() != 2)
            throw UsageError { QStringLiteral("update ожидает check или apply") };
        connectServer(parser);
        return update(parser, positional.at(1));
    } else if (command == QLatin1String("version")) {
        connectServer(parser);
        const QString version = QStringLiteral(CLIENT_VERSION);
        const TXMLElement answer = ParseResult(ExecXML(QStringLiteral("<CLIENTUPDATE action='check_client_version' "
                                                                      "client_version='%1' />")
                                                           .arg(version)))
                                       .DocumentElement();
        // Any answer except exactly "0" counts as valid, including a missing attribute; only "1"
        // counts as ignorable.
        const bool valid = answer.Attribute(QStringLiteral("valid_version")) != QLatin1String("0");
        const bool ignorable = answer.Attribute(QStringLiteral("ignore_validate")) == QLatin1String("1");
        json ? printJson({ { "client_version", version }, { "valid", valid }, { "ignore_validate", ignorable } })
             : out(QStringLiteral("Версия клиента %1: %2")
                       .arg(version, valid ? QStringLiteral("допустима") : QStringLiteral("недопустима")));
    } else {
        throw UsageError { command.isEmpty() ? QStringLiteral("Не указана команда")
                                             : QStringLiteral("Неизвестная команда: %1").arg(command) };
    }
    return UlmarOk;
}

} // namespace

int RunUlmar(const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Командный клиент: ping, login, years, budgets, exec, job, fetch, update, version"));
    parser.addOptions({
        { QStringLiteral("ini"), QStringLiteral("Файл настроек клиента."), QStringLiteral("FILE") },
        { QStringLiteral("user"), QStringLiteral("Имя пользователя."), QStringLiteral("USER") },
        { QStringLiteral("password-file"), QStringLiteral("Файл с паролем."), QStringLiteral("FILE") },
        { QStringLiteral("budget"), QStringLiteral("Бюджет."), QStringLiteral("ID"), QStringLiteral("0") },
        { QStringLiteral("date"), QStringLiteral("Рабочая дата ГГГГ-ММ-ДД."), QStringLiteral("DATE") },
        { QStringLiteral("year"), QStringLiteral("Финансовый год."), QStringLiteral("YEAR") },
        { QStringLiteral("yes"), QStringLiteral("Отвечать «Да» на вопросы.") },
        { QStringLiteral("no"), QStringLiteral("Отвечать «Нет» на вопросы.") },
        { QStringLiteral("json"), QStringLiteral("Вывод в JSON.") },
        { QStringLiteral("save-files"), QStringLiteral("Папка для файлов результата (job)."), QStringLiteral("DIR") },
        { QStringLiteral("fields"), QStringLiteral("Поля через запятую (fetch)."), QStringLiteral("A,B") },
        { QStringLiteral("max-rows"), QStringLiteral("Строк на страницу (fetch)."), QStringLiteral("N"),
            QStringLiteral("1000") },
        { QStringLiteral("format"), QStringLiteral("csv или json (fetch)."), QStringLiteral("FORMAT"),
            QStringLiteral("csv") },
        { QStringLiteral("share"), QStringLiteral("Общая папка обновления (update)."), QStringLiteral("DIR") },
        { QStringLiteral("folder"), QStringLiteral("Папка файлов клиента (update); по умолчанию папка программы."),
            QStringLiteral("DIR") },
    });
    parser.addPositionalArgument(QStringLiteral("command"),
        QStringLiteral("ping | login | years | budgets | exec | job | fetch | update | version"));
    VarsInit(ShellIdentity);
    try {
        // QCommandLineParser expects the program name first, so one is put in front of the
        // arguments.
        if (!parser.parse(QStringList { QStringLiteral("ulmar") } + args))
            throw UsageError { parser.errorText() };
        if (parser.isSet(QStringLiteral("yes")) && parser.isSet(QStringLiteral("no")))
            throw UsageError { QStringLiteral("--yes и --no вместе не задаются") };
        std::optional<bool> answer;
        // answer stays empty when neither flag is given, and the presenter then refuses questions.
        if (parser.isSet(QStringLiteral("yes")) || parser.isSet(QStringLiteral("no")))
            answer = parser.isSet(QStringLiteral("yes"));
        SetPresenter(std::make_shared<TTerminalPresenter>(answer));
        const int code = run(parser, parser.positionalArguments());
        // The job manager, the login form and the server are released only on a normal return from
        // run.
        FreeJobManager();
        UnregisterLoginForm();
        FinalizeServer();
        return code;
    } catch (const UsageError &e) {
        std::fprintf(
            stderr, "ulmar: %s\n%s", e.Message.toLocal8Bit().constData(), parser.helpText().toLocal8Bit().constData());
        return UlmarUsage;
    } catch (const EAbort &) {
        std::fprintf(stderr, "ulmar: отменено\n");
        return UlmarCancelled;
    } catch (const std::exception &e) {
        // A failure while logging is ignored so that the error message is still printed.
        try {
            LogRecord(e);
        } catch (const std::exception &) {
        }
        // ENError adds an alternative message and an error code to the printed text.
        const auto *error = dynamic_cast<const ENError *>(&e);
        std::fprintf(stderr, "ulmar: %s\n", GetErrorMsg(e).toLocal8Bit().constData());
        if (error && !error->AlterMsg().isEmpty())
            std::fprintf(stderr, "%s\n", error->AlterMsg().toLocal8Bit().constData());
        if (error)
            std::fprintf(stderr, "код ошибки: %d\n", error->Code());
        return UlmarFailed;
    }
}
