/*
 * Checks the XML helpers that read and write element values. XMLStrToStr turns the literal
 * references &#13; and &#10; into line breaks, as CR LF when asked. GetElementText and
 * GetCDATAValue look up the first descendant with a given name. SetCDATAValue rewrites an
 * element's value as CDATA. ReadXMLValue picks attribute, text, CDATA or markup according to a
 * kind.
 */
#include "NXMLUtils.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace Zelkan;

namespace {

TEST(XMLStrToStr, LiteralReferencesBecomeLineBreaks)
{
    // With false a CR LF pair becomes a single LF; with true every LF, alone or paired, becomes CR
    // LF. Other entities such as &amp; are left as written.
    EXPECT_EQ(XMLStrToStr(QStringLiteral("a&#13;&#10;b"), false), QStringLiteral("a\nb"));
    EXPECT_EQ(XMLStrToStr(QStringLiteral("a&#13;&#10;b"), true), QStringLiteral("a\r\nb"));
    EXPECT_EQ(XMLStrToStr(QStringLiteral("a&#10;b&amp;c"), true), QStringLiteral("a\r\nb&amp;c"));
    EXPECT_EQ(XMLStrToStr(QStringLiteral("plain & simple"), true), QStringLiteral("plain & simple"));
}

TEST(ElementValues, TextAndCdataOfTheFirstDescendant)
{
    // Writing &amp;#10; leaves the literal reference in the parsed text, where the getter's
    // conversion turns it into CR LF.
    const TXMLElement root = LoadFromXML(
        QStringLiteral("<R><X><V>deep&amp;#10;x</V></X><V>direct</V>"
                       "<C>plain<![CDATA[one]]>more<![CDATA[ two]]></C><E><![CDATA[cdata only]]></E></R>"),
        true);
    // The nested V comes before the direct one in document order, so it is the one found.
    EXPECT_EQ(GetElementText(root, QStringLiteral("V")), QStringLiteral("deep\r\nx"));
    // Only the CDATA sections are joined; the plain text around them is dropped.
    EXPECT_EQ(GetCDATAValue(root, QStringLiteral("C")), QStringLiteral("one two"));
    EXPECT_EQ(GetElementText(root, QStringLiteral("E")), QString()) << "CDATA is not a text child";
    EXPECT_EQ(GetElementText(root, QStringLiteral("missing")), QString());
    EXPECT_EQ(GetCDATAValue(root, QStringLiteral("missing")), QString());
}

TEST(SetCDATAValue, SplitsAfterEachDoubleBracketOfATerminator)
{
    const TXMLElement root = LoadFromXML(QStringLiteral("<R><V><![CDATA[old]]></V><V>second</V></R>"), true);
    // The V holding old CDATA is replaced, and the written V ends up after the untouched one, as
    // the expected XML shows.
    SetCDATAValue(root, QStringLiteral("V"), QStringLiteral("a]]>b]]>"));
    // Each "]]>" is split after its "]]", so a value ending in "]]>" yields a final section
    // holding only ">".
    EXPECT_EQ(root.XML(), QStringLiteral("<R><V>second</V><V><![CDATA[a]]]]><![CDATA[>b]]]]><![CDATA[>]]></V></R>"));
    const TXMLElement written = GetNextElement(GetFirstElement(root, QStringLiteral("V")));
    EXPECT_EQ(CDATAText(written), QStringLiteral("a]]>b]]>"));
    const TXMLElement reread = LoadFromXML(root.XML(), true);
    EXPECT_EQ(CDATAText(GetNextElement(GetFirstElement(reread, QStringLiteral("V")))), QStringLiteral("a]]>b]]>"));

    // An absent element is created, and an empty value still gets an empty CDATA section.
    SetCDATAValue(root, QStringLiteral("EMPTY"), QString());
    EXPECT_TRUE(root.XML().endsWith(QStringLiteral("<EMPTY><![CDATA[]]></EMPTY></R>")));
}

TEST(ReadXMLValue, EachKindLooksWhereItShould)
{
    const TXMLElement e
        = LoadFromXML(QStringLiteral("<TASK errStr=\"attr&amp;#10;line\" both=\"from attribute\">"
                                     "<both><![CDATA[from child]]></both>"
                                     "<txt>t&amp;#10;u</txt><cd><![CDATA[c\nd]]></cd><xml a=\"1\"><i/></xml></TASK>"),
            true);
    const auto read = [&](const char *name, TXMLValueKind kind, bool convert) {
        return ReadXMLValue(e, QString::fromLatin1(name), kind, convert);
    };
    // For the CDATA kind an attribute of that name wins over a child element, as "both" shows, and
    // its literal reference is converted like element text.
    EXPECT_EQ(read("errStr", TXMLValueKind::CDATA, true), QStringLiteral("attr\r\nline"));
    EXPECT_EQ(read("errStr", TXMLValueKind::Attribute, false), QStringLiteral("attr\nline"));
    EXPECT_EQ(read("both", TXMLValueKind::CDATA, false), QStringLiteral("from attribute"));
    // The Attribute kind looks only at attributes, so a child element gives no value.
    EXPECT_EQ(read("txt", TXMLValueKind::Attribute, true), std::nullopt);
    EXPECT_EQ(read("txt", TXMLValueKind::Text, true), QStringLiteral("t\r\nu"));
    EXPECT_EQ(read("cd", TXMLValueKind::CDATA, true), QStringLiteral("c\r\nd"));
    EXPECT_EQ(read("cd", TXMLValueKind::CDATA, false), QStringLiteral("c\nd"));
    // The XML kind returns the child's whole markup; an attribute of that name is not a match.
    EXPECT_EQ(read("xml", TXMLValueKind::XML, false), QStringLiteral("<xml a=\"1\"><i/></xml>"));
    EXPECT_EQ(read("errStr", TXMLValueKind::XML, false), std::nullopt);
    EXPECT_EQ(read("missing", TXMLValueKind::CDATA, true), std::nullopt);
}

} // namespace
