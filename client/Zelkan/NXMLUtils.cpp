/*
 * Reads and writes values on pugixml-backed elements as attributes, text or CDATA children, and
 * turns literal "&#13;" and "&#10;" references into line breaks. Lookups by tag go through
 * firstDescendant and search the whole subtree depth first. SetCDATAValue and the XML kind of
 * ReadXMLValue work on direct children instead.
 */
#include "NXMLUtils.h"

#include "StrUtil.h"

#include <pugixml.hpp>

namespace Zelkan {

namespace {

// Depth-first search of the element's descendants for the first element node with this name; a
// null element gives a null result.
TXMLElement firstDescendant(const TXMLElement &element, const QString &tag)
{
    if (!element)
        return {};
    const std::string name = tag.toStdString();
    return TXMLElement(element.Document(), element.Node().find_node([&name](pugi::xml_node node) {
        return node.type() == pugi::node_element && name == node.name();
    }));
}

} // namespace

QString XMLStrToStr(const QString &text, bool crlf)
{
    static const QString cr = QStringLiteral("&#13;");
    static const QString lf = QStringLiteral("&#10;");
    // Returns the text unchanged when neither reference appears.
    if (!text.contains(cr) && !text.contains(lf))
        return text;
    QString result = text;
    result.remove(cr);
    // CR references are dropped first, so "&#13;&#10;" becomes one line break rather than two.
    result.replace(lf, crlf ? QStringLiteral("\r\n") : QStringLiteral("\n"));
    return result;
}

QString GetElementText(const TXMLElement &element, const QString &tag)
{
    const TXMLElement found = firstDescendant(element, tag);
    if (!found)
        return {};
    for (pugi::xml_node child : found.Node().children()) {
        // Only the first text child counts; text after a nested element is ignored.
        if (child.type() == pugi::node_pcdata)
            return XMLStrToStr(QString::fromUtf8(child.value()), true);
    }
    return {};
}

QString CDATAText(const TXMLElement &element)
{
    QString text;
    for (pugi::xml_node child : element.Node().children()) {
        if (child.type() == pugi::node_cdata)
            text += QString::fromUtf8(child.value());
    }
    return text;
}

QString GetCDATAValue(const TXMLElement &element, const QString &tag)
{
    return CDATAText(firstDescendant(element, tag));
}

void SetCDATAValue(const TXMLElement &element, const QString &name, const QString &value)
{
    RemoveChildElement(element, name);
    const TXMLElement child = element.AppendElement(name);
    static const QString terminator = QStringLiteral("]]>");
    qsizetype start = 0;
    // For "a]]>b" the first section is "a]]" and the second ">b": each cut falls between "]]" and
    // ">", so no section contains the terminator and together they rebuild the value.
    for (qsizetype found = value.indexOf(terminator); found >= 0; found = value.indexOf(terminator, found + 1)) {
        child.AppendCDATA(value.mid(start, found + 2 - start));
        start = found + 2;
    }
    child.AppendCDATA(value.mid(start));
}

std::optional<QString> ReadXMLValue(
    const TXMLElement &element, const QString &name, TXMLValueKind kind, bool convertLineBreaks)
{
    if (kind == TXMLValueKind::XML) {
        if (const TXMLElement child = GetFirstElement(element, name))
            return child.XML();
        return std::nullopt;
    }
    // For the Text and CDATA kinds an attribute of that name wins over a child element.
    if (element.HasAttribute(name))
        return XMLStrToStr(element.Attribute(name), convertLineBreaks);
    // The Text and CDATA kinds need a child element of that name before a value is read; without
    // one the result is empty.
    if (kind == TXMLValueKind::Attribute || !HasChildElement(element, name))
        return std::nullopt;
    if (kind == TXMLValueKind::Text)
        return XMLStrToStr(GetElementText(element, name), convertLineBreaks);
    const QString cdata = GetCDATAValue(element, name);
    return convertLineBreaks ? NormalizeLineBreaks(cdata) : cdata;
}

} // namespace Zelkan
