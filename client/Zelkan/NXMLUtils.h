#pragma once

#include "XMLUtils.h"
#include "ZelkanExport.h"

#include <QString>

#include <optional>

namespace Zelkan {

/// Turns the references "&#13;" and "&#10;" written literally in a text into line
/// breaks: "&#13;" is dropped, "&#10;" becomes CR LF (`crlf`) or LF.
ZELKAN_EXPORT QString XMLStrToStr(const QString &text, bool crlf);

/// The first text child of the first descendant named `tag`, through XMLStrToStr with
/// CR LF; empty when there is none.
ZELKAN_EXPORT QString GetElementText(const TXMLElement &element, const QString &tag);

/// The CDATA text of the first descendant named `tag`: its CDATA sections joined, plain
/// text ignored; empty when there is none.
ZELKAN_EXPORT QString GetCDATAValue(const TXMLElement &element, const QString &tag);

/// The CDATA text of the element itself.
ZELKAN_EXPORT QString CDATAText(const TXMLElement &element);

/// Replaces the direct child `name` by a new one holding `value` as CDATA sections; a
/// value containing "]]>" is split after each "]]" so that every piece is a valid
/// section and the pieces join to the value.
ZELKAN_EXPORT void SetCDATAValue(const TXMLElement &element, const QString &name, const QString &value);

/// How `ReadXMLValue` looks for a value.
enum class TXMLValueKind {
    Attribute = 0, ///< the attribute only
    Text = 1, ///< the attribute, else the text of a child element
    CDATA = 2, ///< the attribute, else the CDATA text of a child element
    XML = 3, ///< the XML text of a direct child element
};

/// Reads a value stored in one of the ways of `kind`; nothing when it is absent.
/// `convertLineBreaks` asks for CR LF line breaks in the result.
ZELKAN_EXPORT std::optional<QString> ReadXMLValue(
    const TXMLElement &element, const QString &name, TXMLValueKind kind, bool convertLineBreaks);

} // namespace Zelkan
