#include "ExecXMLResult.h"

#include "Msg_Dlg.h"

#include <pugixml.hpp>

namespace Zelkan {

namespace {

// The text content of a node, as the messages of a WARNINGS element carry it.
QString nodeText(const pugi::xml_node &node)
{
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
        return QString::fromUtf8(node.value());
    QString text;
    for (pugi::xml_node child : node.children())
        text += nodeText(child);
    return text;
}

bool sameName(const pugi::xml_node &node, const char *name)
{
    return QString::fromUtf8(node.name()).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Collects the messages of every `kind` child of `element` and removes the last of them.
void collect(pugi::xml_node element, const char *kind, QString &text, int &counter)
{
    pugi::xml_node last;
    for (pugi::xml_node child : element.children()) {
        if (child.type() != pugi::node_element || !sameName(child, kind))
            continue;
        last = child;
        const auto messages = child.children();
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

class TExecXMLResult final : public IExecXMLResult
{
public:
    TXMLDocument FResultDocument;
    TWarningsAndHints FMessages;

    TXMLDocument getResultDocument() const override { return FResultDocument; }
    QString getResultText() const override { return FResultDocument.DocumentElement().XML(); }
    QString getWarnings() const override { return FMessages.Warnings; }
    QString getHints() const override { return FMessages.Hints; }
};

} // namespace

TWarningsAndHints SplitWarningsAndHints(const TXMLDocument &document)
{
    TWarningsAndHints messages;
    const TXMLElement root = document.DocumentElement();
    if (!root)
        return messages;
    pugi::xml_node element = root.Node();
    if (sameName(element, "TASK"))
        element = GetFirstChildElement(root).Node();
    int warningCount = 0;
    int hintCount = 0;
    for (; element; element = element.next_sibling()) {
        if (element.type() != pugi::node_element)
            continue;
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
    if (!Callback)
        return;
    TExecXMLResult result;
    if (!Error) {
        if (!ResultText.isEmpty())
            result.FResultDocument = TXMLDocument(LoadFromXML(ResultText, true));
        result.FMessages = SplitWarningsAndHints(result.FResultDocument);
        if (ShowWarningsAndHints)
            Zelkan::ShowWarningsAndHints(result.FMessages);
    }
    Callback(result, Error);
}

} // namespace Zelkan
