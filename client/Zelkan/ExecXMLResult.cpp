/*
 * Builds the result object that job callbacks receive. DeliverResult parses the result text,
 * SplitWarningsAndHints takes the WARNINGS and HINTS messages out of the document, and
 * CollectFiles receives every announced file into a temporary file. A file arrives either as
 * inline Base64 or in parts, fetched through further tasks that runPartTask waits on.
 * TExecXMLResult owns one TFileItem per received file, and each file is deleted when its item is
 * destroyed unless saveFile marked it first. The result object lives only on DeliverResult's
 * stack, so unsaved files are gone once the callback returns.
 */
#include "ExecXMLResult.h"

#include "Format.h"
#include "JobResultHandler.h"
#include "KsFileUtils.h"
#include "Msg_Dlg.h"
#include "Utils.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>

#include <vector>

#include <pugixml.hpp>

namespace Zelkan {

namespace {

// The text content of a node, as the messages of a WARNINGS element carry it.
QString nodeText(const pugi::xml_node &node)
{
    // Text and CDATA nodes give their value; any other node concatenates the text of all its
    // descendants.
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
        return QString::fromUtf8(node.value());
    QString text;
    for (pugi::xml_node child : node.children())
        text += nodeText(child);
    return text;
}

bool sameName(const pugi::xml_node &node, const char *name)
{
    // Tag names are matched without regard to letter case, so "warnings" and "WARNINGS" are
    // treated alike.
    return QString::fromUtf8(node.name()).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Collects the messages of every `kind` child of `element` and removes the last of them.
void collect(pugi::xml_node element, const char *kind, QString &text, int &counter)
{
    // The matching element is only remembered here and removed after the loop, so that the walk
    // over the children is not disturbed; only the last one is removed.
    pugi::xml_node last;
    for (pugi::xml_node child : element.children()) {
        if (child.type() != pugi::node_element || !sameName(child, kind))
            continue;
        last = child;
        const auto messages = child.children();
        // Numbers are written only when this element holds more than one message. The counter
        // belongs to the caller and keeps running over all elements of the same kind: two messages
        // "a" and "b" give "1. a\r\n2. b\r\n", and a later element with two more messages
        // continues at "3. ".
        const bool numbered = std::distance(messages.begin(), messages.end()) > 1;
        for (pugi::xml_node message : messages) {
            if (numbered)
                text += QString::number(++counter) + QStringLiteral(". ");
            text += nodeText(message) + QStringLiteral("\r\n");
        }
    }
    if (last)
        element.remove_child(last);
}

// A received file: deleted with the item unless it was saved.
class TFileItem
{
public:
    // Owns one received temporary file; copying is deleted so that exactly one item deletes each
    // file.
    TFileItem(QString fileName, QString ident, qint32 jobNumber)
        : FFileName(std::move(fileName))
        , FDataPacketIdent(std::move(ident))
        , FJobNumber(jobNumber)
    {
    }
    ~TFileItem()
    {
        // FSave is set only through saveFile; every other file is removed here.
        if (!FSave)
            QFile::remove(FFileName);
    }
    TFileItem(const TFileItem &) = delete;
    TFileItem &operator=(const TFileItem &) = delete;

    bool FSave = false;
    QString FFileName;
    QString FDataPacketIdent;
    qint32 FJobNumber;
};

QString fileKey(const QString &ident, qint32 jobNumber)
{
    // For example, job 2 with identifier "abc" gives "job#_2_dataPacketId_abc"; item() compares
    // these keys without regard to letter case.
    return QStringLiteral("job#_%1_dataPacketId_%2").arg(jobNumber).arg(ident);
}

// A temporary file created exclusively as "dpt_" R i ".tmp", R drawn once per process.
std::unique_ptr<QFile> createTempFile()
{
    const QString folder = GetRootFolder() + QStringLiteral("temp/");
    // If the folder cannot be made, that surfaces as the open failures below.
    QDir().mkpath(folder);
    // R is drawn once and kept for the process. With R = 150000000 and i = 3 the name is
    // "dpt_1500000003.tmp". NewOnly skips names that already exist, and Exception is raised after
    // 1000 attempts.
    static const quint32 R = QRandomGenerator::global()->bounded(100000000u, 199999999u);
    for (int i = 1; i <= 1000; ++i) {
        auto file = std::make_unique<QFile>(folder + QStringLiteral("dpt_%1%2.tmp").arg(R).arg(i));
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return file;
    }
    throw Exception(QStringLiteral("Невозможно создать файл в каталоге \"%1\"").arg(QDir::toNativeSeparators(folder)));
}

void writeAll(QFile &file, const QByteArray &bytes)
{
    // A short write raises EInOutError carrying Qt's error string.
    if (file.write(bytes) != bytes.size())
        throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(file.fileName(), file.errorString()));
}

// Runs a task of the part download and waits for its result, also when the server answers
// it with a job.
TXMLDocument runPartTask(const TXMLElement &task)
{
    // The callback may already have run before RunXMLJobEx returns, in which case done is set and
    // no waiting happens. A non-negative job number with done still false means the answer is
    // pending, and events are processed until the callback fires. The error is moved out of the
    // callback's reference and raised here with its own class through Raise.
    bool done = false;
    TXMLDocument document;
    std::unique_ptr<Exception> failure;
    const qint32 job = TJobResultHandler::RunXMLJobEx(
        task, nullptr, true, true, [&](IExecXMLResult &result, std::unique_ptr<Exception> &error) {
            done = true;
            failure = std::move(error);
            document = result.getResultDocument();
        });
    if (!done && job >= 0) {
        QEventLoop loop;
        while (!done)
            loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (failure)
        failure->Raise();
    return document;
}

class TExecXMLResult final : public IExecXMLResult
{
public:
    TXMLDocument FResultDocument;
    TWarningsAndHints FMessages;
    // Kept in arrival order, which getFiles reports; each entry pairs the lookup key with the item
    // that owns the file.
    std::vector<std::pair<QString, std::unique_ptr<TFileItem>>> FFiles;
    // The job number of the result element being collected; CollectFiles sets it and ReceiveFile
    // stamps it into each key and item.
    qint32 FJobNumber = 0;

    TXMLDocument getResultDocument() const override { return FResultDocument; }
    QString getResultText() const override { return FResultDocument.DocumentElement().XML(); }
    QString getWarnings() const override { return FMessages.Warnings; }
    QString getHints() const override { return FMessages.Hints; }

    TFileItem &item(const QString &ident, qint32 jobNumber) const
    {
        // The search is a linear, case-insensitive match on the key; a missing key raises
        // Exception.
        const QString key = fileKey(ident, jobNumber);
        for (const auto &[fileKeyOf, file] : FFiles) {
            if (fileKeyOf.compare(key, Qt::CaseInsensitive) == 0)
                return *file;
        }
        throw Exception(QStringLiteral("Отсутствует пакет данных с идентификатором \"%1\".").arg(key));
    }
    QString getFileName(const QString &ident, qint32 jobNumber) const override
    {
        return item(ident, jobNumber).FFileName;
    }
    void saveFile(const QString &ident, qint32 jobNumber) override { item(ident, jobNumber).FSave = true; }
    void getFiles(const QString &filter, qint32 jobNumber, QStringList &fileNames, QStringList &idents) const override
    {
        fileNames.clear();
        idents.clear();
        for (const auto &entry : FFiles) {
            const TFileItem &file = *entry.second;
            // Both texts are lowercased before the containment test, so an empty filter returns
            // every file of that job.
            if (file.FJobNumber == jobNumber && file.FDataPacketIdent.toLower().contains(filter.toLower())) {
                fileNames << file.FFileName;
                idents << file.FDataPacketIdent;
            }
        }
    }

    void CollectFiles()
    {
        const TXMLElement root = FResultDocument.DocumentElement();
        if (!root)
            return;
        FJobNumber = 0;
        // Under a TASK root each child element is the result of one job, numbered 0, 1, 2 in
        // order; any other root is the single result with job 0.
        if (root.TagName().compare(QLatin1String("TASK"), Qt::CaseInsensitive) != 0) {
            collectFrom(root);
            return;
        }
        for (TXMLElement element = GetFirstChildElement(root); element; element = element.NextSiblingElement()) {
            collectFrom(element);
            ++FJobNumber;
        }
    }

private:
    void collectFrom(const TXMLElement &element)
    {
        // Files from every files_for_transfer child are received, but only the last such element
        // is removed from the document.
        TXMLElement last;
        for (TXMLElement child = GetFirstChildElement(element); child; child = child.NextSiblingElement()) {
            if (child.TagName().compare(QLatin1String("files_for_transfer"), Qt::CaseInsensitive) != 0)
                continue;
            last = child;
            for (TXMLElement file = GetFirstChildElement(child); file; file = file.NextSiblingElement())
                ReceiveFile(file);
        }
        if (last)
            element.Node().remove_child(last.Node());
    }

    void ReceiveFile(const TXMLElement &file)
    {
        // The tag test is case-sensitive; any element other than "file" is skipped without
        // creating a file.
        if (file.TagName() != QLatin1String("file"))
            return;
        const QString ident = file.Attribute(QStringLiteral("data_packet_ident"));
        const QString type = file.Attribute(QStringLiteral("transfer_type"));
        // The file is created before the transfer type is checked, so an unknown type also goes
        // through the catch below and its file is removed.
        std::unique_ptr<QFile> target = createTempFile();
        const QString fileName = target->fileName();
        try {
            if (type == QLatin1String("in_cdata")) {
                writeAll(*target, Base64ToBytes(nodeText(file.Node().first_child())));
            } else if (type == QLatin1String("by_file_transfer_id")) {
                if (!file.HasAttribute(QStringLiteral("file_transfer_id")))
                    throw Exception(QStringLiteral("Передача пакета данных. Ошибка при получение атрибута "
                                                   "\"file_transfer_id\". Атрибут отсутствует"));
                fetchDataPacketInParts(*target, file.Attribute(QStringLiteral("file_transfer_id")));
            } else {
                throw Exception(QStringLiteral("Неизвестный тип передачи данных."));
            }
            target->close();
            // Closing flushes buffered data, so a write failure can first show up here.
            if (target->error() != QFileDevice::NoError)
                throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, target->errorString()));
        } catch (...) {
            target->close();
            QFile::remove(fileName);
            throw;
        }
        // A file is registered only after it has been completely written.
        FFiles.emplace_back(fileKey(ident, FJobNumber), std::make_unique<TFileItem>(fileName, ident, FJobNumber));
    }

    // Downloads a packet in parts of 16384 bytes, writing each part as it arrives.
    static void fetchDataPacketInParts(QFile &target, const QString &transferId)
    {
        // Both task elements are built once; only "from" changes in each round.
        const TXMLElement getPart = NewElement(QStringLiteral("STOREDATAONCLIENTINFILEPROCESSOR"));
        getPart.SetAttribute(QStringLiteral("action"), QStringLiteral("getPart"));
        getPart.SetAttribute(QStringLiteral("length"), QStringLiteral("16384"));
        getPart.SetAttribute(QStringLiteral("file_transfer_id"), transferId);
        const TXMLElement dropPart = NewElement(QStringLiteral("STOREDATAONCLIENTINFILEPROCESSOR"));
        dropPart.SetAttribute(QStringLiteral("action"), QStringLiteral("dropPart"));
        dropPart.SetAttribute(QStringLiteral("file_transfer_id"), transferId);
        for (qint64 received = 0;;) {
            // "from" is 1-based: the first request asks from 1, and after a part of 16384 bytes
            // the next asks from 16385.
            getPart.SetAttribute(QStringLiteral("from"), QString::number(received + 1));
            const TXMLElement answer = runPartTask(getPart).DocumentElement();
            // A value that is not an integer raises EConvertError through StrToInt.
            const qint32 length = StrToInt(answer.Attribute(QStringLiteral("file_body_part_length")));
            // A reported length of zero or less ends the download, and only then is dropPart sent.
            if (length <= 0)
                break;
            writeAll(target, Base64ToBytes(nodeText(answer.Node().first_child())));
            // The position advances by the length the server reports, not by the number of decoded
            // bytes written.
            received += length;
        }
        runPartTask(dropPart);
    }
};

} // namespace

TWarningsAndHints SplitWarningsAndHints(const TXMLDocument &document)
{
    TWarningsAndHints messages;
    const TXMLElement root = document.DocumentElement();
    if (!root)
        return messages;
    pugi::xml_node element = root.Node();
    // Under a TASK root the walk starts at the first job element and goes through its siblings;
    // otherwise only the root itself is examined.
    if (sameName(element, "TASK"))
        element = GetFirstChildElement(root).Node();
    int warningCount = 0;
    int hintCount = 0;
    for (; element; element = element.next_sibling()) {
        if (element.type() != pugi::node_element)
            continue;
        // Both counters span all result elements, so numbering continues from one job to the next.
        collect(element, "WARNINGS", messages.Warnings, warningCount);
        collect(element, "HINTS", messages.Hints, hintCount);
    }
    return messages;
}

void ShowWarningsAndHints(const TWarningsAndHints &messages)
{
    if (!messages.Warnings.isEmpty())
        TMsgDlg::ShowWarning(messages.Warnings, { mbOK });
    if (!messages.Hints.isEmpty())
        TMsgDlg::ShowInformation(messages.Hints, { mbOK });
}

void DeliverResult(const QString &ResultText, std::unique_ptr<Exception> &Error, bool ShowWarningsAndHints,
    const TJobFinishedEventEx &Callback)
{
    // Without a callback nothing is parsed and no file is received.
    if (!Callback)
        return;
    TExecXMLResult result;
    if (!Error) {
        // An empty text leaves an empty document, whose missing root makes the splitting and
        // collecting below return at once.
        if (!ResultText.isEmpty())
            result.FResultDocument = TXMLDocument(LoadFromXML(ResultText, true));
        result.FMessages = SplitWarningsAndHints(result.FResultDocument);
        if (ShowWarningsAndHints)
            Zelkan::ShowWarningsAndHints(result.FMessages);
        result.CollectFiles();
    }
    // The result is destroyed when this returns, deleting every file the callback did not save;
    // with an error the callback gets an empty result.
    Callback(result, Error);
}

} // namespace Zelkan
