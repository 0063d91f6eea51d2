/*
 * Wraps pugixml nodes in TXMLElement handles that carry a shared_ptr to their document, so a node
 * stays valid while any handle to it lives. LoadFromXML and NewElement create documents. The
 * navigation helpers build each result from the parent's document pointer, so the handles they
 * return share ownership of that document. A null handle has no document, and its Node() is
 * pugixml's empty node, whose queries return empty values.
 */
#include "XMLUtils.h"

#include "Exceptions.h"

#include <pugixml.hpp>

#include <sstream>

namespace Zelkan {

namespace {

std::string utf8(const QString &text)
{
    // toStdString yields UTF-8, the encoding in which every name and value is handed to pugixml.
    return text.toStdString();
}

QString fromUtf8(const pugi::char_t *text)
{
    return QString::fromUtf8(text);
}

} // namespace

TXMLElement::TXMLElement(std::shared_ptr<pugi::xml_document> document, pugi::xml_node node)
    : m_document(node ? std::move(document) : nullptr)
    , m_node(node.internal_object())
{
}

pugi::xml_node TXMLElement::Node() const
{
    // Rebuilds a pugixml handle from the raw pointer, which lets the header avoid including
    // pugixml.
    return pugi::xml_node(m_node);
}

QString TXMLElement::TagName() const
{
    return fromUtf8(Node().name());
}

bool TXMLElement::HasAttribute(const QString &name) const
{
    return !Node().attribute(utf8(name).c_str()).empty();
}

QString TXMLElement::Attribute(const QString &name) const
{
    return fromUtf8(Node().attribute(utf8(name).c_str()).value());
}

void TXMLElement::SetAttribute(const QString &name, const QString &value) const
{
    const std::string key = utf8(name);
    pugi::xml_attribute attribute = Node().attribute(key.c_str());
    // An existing attribute is reused, so setting a value twice does not duplicate the attribute.
    if (!attribute)
        attribute = Node().append_attribute(key.c_str());
    attribute.set_value(utf8(value).c_str());
}

TXMLElement TXMLElement::AppendElement(const QString &name) const
{
    return TXMLElement(m_document, Node().append_child(utf8(name).c_str()));
}

void TXMLElement::AppendChild(const TXMLElement &child) const
{
    // append_move works only within one document. An element of another document is copied instead
    // and stays where it was.
    if (child.m_document == m_document)
        Node().append_move(child.Node());
    else
        Node().append_copy(child.Node());
}

void TXMLElement::AppendCDATA(const QString &text) const
{
    Node().append_child(pugi::node_cdata).set_value(utf8(text).c_str());
}

void TXMLElement::AppendText(const QString &text) const
{
    Node().append_child(pugi::node_pcdata).set_value(utf8(text).c_str());
}

TXMLElement TXMLElement::NextSiblingElement() const
{
    // Skips text, comment and CDATA siblings.
    for (pugi::xml_node node = Node().next_sibling(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_element)
            return TXMLElement(m_document, node);
    }
    return {};
}

QString TXMLElement::XML() const
{
    if (IsNull())
        return {};
    std::ostringstream out;
    Node().print(out, "", pugi::format_raw | pugi::format_no_declaration);
    return QString::fromStdString(out.str());
}

TXMLDocument::TXMLDocument()
    : m_document(std::make_shared<pugi::xml_document>())
{
}

// A null element gets a fresh empty document, so m_document is never null.
TXMLDocument::TXMLDocument(const TXMLElement &element)
    : m_document(element ? element.Document() : std::make_shared<pugi::xml_document>())
{
}

TXMLElement TXMLDocument::DocumentElement() const
{
    return TXMLElement(m_document, m_document->document_element());
}

TXMLElement LoadFromXML(const QString &text, bool raiseOnError)
{
    auto document = std::make_shared<pugi::xml_document>();
    const QByteArray bytes = text.toUtf8();
    // The text is already decoded, so an encoding named in its declaration is ignored.
    const pugi::xml_parse_result result = document->load_buffer(
        bytes.constData(), static_cast<size_t>(bytes.size()), pugi::parse_default, pugi::encoding_utf8);
    // A parser error and a parse without a root element both fall through here.
    if (result && document->document_element())
        return TXMLElement(document, document->document_element());
    if (!raiseOnError)
        return {};
    // The offset counts UTF-8 bytes of the text, not characters.
    if (result.status != pugi::status_ok)
        throw Exception(QStringLiteral("Error loading XML:\r\n%1 (offset %2)")
                            .arg(QString::fromUtf8(result.description()))
                            .arg(result.offset));
    throw Exception(QStringLiteral("Error loading XML"));
}

TXMLElement NewElement(const QString &name, const TXMLElement &documentOf)
{
    // The document node holds the new element until it is placed; a new document takes
    // it as its root.
    auto document = documentOf ? documentOf.Document() : std::make_shared<pugi::xml_document>();
    // The element is appended to the document node. In a document that already has a root, it
    // stays a second top-level child until AppendChild moves it.
    return TXMLElement(document, document->append_child(utf8(name).c_str()));
}

TXMLElement GetFirstElement(const TXMLElement &parent, const QString &name)
{
    if (!parent)
        return {};
    // child() matches the name case-sensitively and returns only the first match.
    return TXMLElement(parent.Document(), parent.Node().child(utf8(name).c_str()));
}

TXMLElement GetNextElement(const TXMLElement &element)
{
    if (!element)
        return {};
    const pugi::xml_node node = element.Node();
    // next_sibling(name) skips siblings with other names. For example, in <r><i/><x/><i/></r> the
    // first i leads straight to the second.
    return TXMLElement(element.Document(), node.next_sibling(node.name()));
}

TXMLElement GetFirstChildElement(const TXMLElement &parent)
{
    if (!parent)
        return {};
    for (pugi::xml_node child : parent.Node().children()) {
        if (child.type() == pugi::node_element)
            return TXMLElement(parent.Document(), child);
    }
    return {};
}

bool HasChildElement(const TXMLElement &parent, const QString &name)
{
    return !GetFirstElement(parent, name).IsNull();
}

QList<TXMLElement> GetElementsByTagName(const TXMLElement &root, const QString &tag)
{
    QList<TXMLElement> found;
    if (!root)
        return found;
    const std::string name = utf8(tag);
    // traverse visits only the descendants of root, in document order, never root itself.
    struct Walker : pugi::xml_tree_walker
    {
        const std::string &name;
        const TXMLElement &root;
        QList<TXMLElement> &found;
        Walker(const std::string &n, const TXMLElement &r, QList<TXMLElement> &f)
            : name(n)
            , root(r)
            , found(f)
        {
        }
        bool for_each(pugi::xml_node &node) override
        {
            if (node.type() == pugi::node_element && name == node.name())
                found.append(TXMLElement(root.Document(), node));
            // Returning true keeps the walk going through the whole subtree.
            return true;
        }
    } walker(name, root, found);
    root.Node().traverse(walker);
    return found;
}

void RemoveChildElement(const TXMLElement &parent, const QString &name)
{
    // Only the first match is removed. Repeated calls remove further ones.
    if (const TXMLElement child = GetFirstElement(parent, name))
        parent.Node().remove_child(child.Node());
}

} // namespace Zelkan
