/*
 * Tests the XML helpers built around TXMLElement. LoadFromXML parses text into its root element;
 * on bad input its second argument chooses between a null element and a thrown Exception. The
 * navigation functions look only at direct children and match tag names exactly. An element keeps
 * its document alive, and NewElement creates either the root of a new document or an unattached
 * element in another element's document.
 */
#include "XMLUtils.h"

#include "Exceptions.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace Zelkan;

namespace {

TEST(LoadFromXML, ReturnsTheRootAndDropsWhitespaceOnlyText)
{
    const TXMLElement root = LoadFromXML(QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
                                                        "<ROOT a=\"Бюджет\">\n  <A/>\n  <B> x </B>\n</ROOT>"),
        true);
    ASSERT_TRUE(root);
    EXPECT_EQ(root.TagName(), QStringLiteral("ROOT"));
    EXPECT_EQ(root.Attribute(QStringLiteral("a")), QStringLiteral("Бюджет"));
    // Whitespace-only text between elements is dropped, text with content keeps its spaces, and
    // the declaration is not written back.
    EXPECT_EQ(root.XML(), QStringLiteral("<ROOT a=\"Бюджет\"><A/><B> x </B></ROOT>"));
}

TEST(LoadFromXML, MalformedTextGivesNothingOrTheParsersReason)
{
    // Empty text, text that is not XML, mismatched tags and an unterminated attribute value.
    for (const QString &text :
        { QString(), QStringLiteral("job started: 12"), QStringLiteral("<a><b></a>"), QStringLiteral("<a b=\"1/>") }) {
        EXPECT_FALSE(LoadFromXML(text, false)) << text.toStdString();
        try {
            LoadFromXML(text, true);
            ADD_FAILURE() << text.toStdString() << " was accepted";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Error loading XML:\r\n"))) << e.Message().toStdString();
            // The prefix with its CR LF is exactly 20 characters, so any longer message carries
            // the parser's reason.
            EXPECT_GT(e.Message().size(), 20) << "the parser's reason is missing";
        }
    }
}

TEST(LoadFromXML, ElementOutlivesEveryOtherHandle)
{
    TXMLElement child;
    {
        const TXMLElement root = LoadFromXML(QStringLiteral("<R><C v=\"1\"/></R>"), true);
        // The child handle must stay usable after `root` goes out of scope.
        child = GetFirstElement(root, QStringLiteral("C"));
    }
    EXPECT_EQ(child.Attribute(QStringLiteral("v")), QStringLiteral("1"));
}

TEST(XMLNavigation, DirectChildrenByExactNameAndSiblingsOfTheSameName)
{
    const TXMLElement root
        = LoadFromXML(QStringLiteral("<R>text<x/><ITEM n=\"1\"><ITEM n=\"inner\"/></ITEM><item n=\"lower\"/>"
                                     "<OTHER/><ITEM n=\"2\"/></R>"),
            true);
    // The leading text node is skipped.
    EXPECT_EQ(GetFirstChildElement(root).TagName(), QStringLiteral("x"));
    // Only direct children match, and case counts: the inner ITEM and the lowercase item are
    // passed over, and GetNextElement skips OTHER to reach the next ITEM, then returns null.
    TXMLElement item = GetFirstElement(root, QStringLiteral("ITEM"));
    EXPECT_EQ(item.Attribute(QStringLiteral("n")), QStringLiteral("1"));
    item = GetNextElement(item);
    EXPECT_EQ(item.Attribute(QStringLiteral("n")), QStringLiteral("2"));
    EXPECT_FALSE(GetNextElement(item));
    EXPECT_TRUE(HasChildElement(root, QStringLiteral("OTHER")));
    EXPECT_FALSE(HasChildElement(root, QStringLiteral("other")));

    // Only the first matching child is removed, leaving ITEM n="2".
    RemoveChildElement(root, QStringLiteral("ITEM"));
    EXPECT_EQ(GetFirstElement(root, QStringLiteral("ITEM")).Attribute(QStringLiteral("n")), QStringLiteral("2"));
}

TEST(XMLNavigation, NothingInGivesNothingOut)
{
    // A null element gives null results, and the remove call does nothing.
    const TXMLElement nothing;
    EXPECT_FALSE(GetFirstElement(nothing, QStringLiteral("A")));
    EXPECT_FALSE(GetNextElement(nothing));
    EXPECT_FALSE(GetFirstChildElement(nothing));
    EXPECT_FALSE(HasChildElement(nothing, QStringLiteral("A")));
    RemoveChildElement(nothing, QStringLiteral("A"));
    EXPECT_FALSE(GetFirstChildElement(LoadFromXML(QStringLiteral("<R>only text</R>"), true)));
}

TEST(NewElement, RootOfANewDocumentOrPlacedLaterInAnExistingOne)
{
    const TXMLElement task = NewElement(QStringLiteral("PUBLIC"));
    task.SetAttribute(QStringLiteral("action"), QStringLiteral("get_finyears"));
    // Passing an element creates the new one in that element's document without attaching it;
    // AppendChild attaches it, and text is escaped when written.
    const TXMLElement child = NewElement(QStringLiteral("PARAM"), task);
    child.AppendText(QStringLiteral("a<b"));
    task.AppendChild(child);
    EXPECT_EQ(task.XML(), QStringLiteral("<PUBLIC action=\"get_finyears\"><PARAM>a&lt;b</PARAM></PUBLIC>"));

    const TXMLElement other = LoadFromXML(QStringLiteral("<O/>"), true);
    // The task can be appended to an element of a different document and comes along with its
    // children.
    other.AppendChild(task);
    EXPECT_EQ(other.XML(), QStringLiteral("<O><PUBLIC action=\"get_finyears\"><PARAM>a&lt;b</PARAM></PUBLIC></O>"));
}

} // namespace
