#pragma once

#include "ZelkanExport.h"

#include <QList>
#include <QString>

#include <memory>

namespace pugi {
class xml_document;
class xml_node;
struct xml_node_struct;
} // namespace pugi

namespace Zelkan {

/// An element of an XML document, or nothing (`IsNull`). Copies are handles to the same
/// element, so a const handle may still change the element. Every handle keeps its
/// document alive: an element returned from a helper stays valid as long as it is held.
class ZELKAN_EXPORT TXMLElement
{
public:
    TXMLElement() = default;
    TXMLElement(std::shared_ptr<pugi::xml_document> document, pugi::xml_node node);

    bool IsNull() const { return m_node == nullptr; }
    explicit operator bool() const { return m_node != nullptr; }
    bool operator==(const TXMLElement &other) const { return m_node == other.m_node; }

    QString TagName() const;
    bool HasAttribute(const QString &name) const;
    /// The attribute's value; empty when there is none.
    QString Attribute(const QString &name) const;
    void SetAttribute(const QString &name, const QString &value) const;

    /// Appends a new child element and returns it.
    TXMLElement AppendElement(const QString &name) const;
    /// Moves `child` (an element of the same document) to the end of this element's
    /// children, or appends a copy when it belongs to another document.
    void AppendChild(const TXMLElement &child) const;
    void AppendCDATA(const QString &text) const;
    void AppendText(const QString &text) const;

    /// The next sibling that is an element, whatever its name.
    TXMLElement NextSiblingElement() const;

    /// The element's XML text, without declaration or indentation.
    QString XML() const;

    /// The underlying node, for kernel code that walks large documents directly.
    pugi::xml_node Node() const;
    const std::shared_ptr<pugi::xml_document> &Document() const { return m_document; }

private:
    std::shared_ptr<pugi::xml_document> m_document;
    pugi::xml_node_struct *m_node = nullptr;
};

/// A whole document, which may have no root element yet. Copies share the document.
class ZELKAN_EXPORT TXMLDocument
{
public:
    /// A new empty document.
    TXMLDocument();
    /// The document of the element.
    explicit TXMLDocument(const TXMLElement &element);

    /// The root element, or nothing.
    TXMLElement DocumentElement() const;

private:
    std::shared_ptr<pugi::xml_document> m_document;
};

/// Parses the text into a new document and returns its root element. Whitespace-only
/// text between elements is dropped; no DTD is processed. A text without a root element
/// gives nothing, or with `raiseOnError` raises Exception "Error loading XML:" CR LF and
/// the parser's reason (or "Error loading XML" when the parser gave none).
ZELKAN_EXPORT TXMLElement LoadFromXML(const QString &text, bool raiseOnError);

/// A new element in the document of `documentOf`, not yet placed under a parent (hand it
/// to `AppendChild`), or, when `documentOf` is nothing, the root of a new document.
ZELKAN_EXPORT TXMLElement NewElement(const QString &name, const TXMLElement &documentOf = {});

/// The first direct child element with exactly this name; nothing when none or when the
/// parent is nothing.
ZELKAN_EXPORT TXMLElement GetFirstElement(const TXMLElement &parent, const QString &name);

/// The next following sibling element with the same name as `element`.
ZELKAN_EXPORT TXMLElement GetNextElement(const TXMLElement &element);

/// The first direct child that is an element.
ZELKAN_EXPORT TXMLElement GetFirstChildElement(const TXMLElement &parent);

ZELKAN_EXPORT bool HasChildElement(const TXMLElement &parent, const QString &name);

/// Every element named `tag` below `root` (not `root` itself), in document order.
ZELKAN_EXPORT QList<TXMLElement> GetElementsByTagName(const TXMLElement &root, const QString &tag);

/// Removes the first direct child element with the name, if any.
ZELKAN_EXPORT void RemoveChildElement(const TXMLElement &parent, const QString &name);

} // namespace Zelkan
