/*
 * Checks how ENError fills its message, alternative message, extra information and codes through
 * each of its factory functions. Create splits a marked text on its first <ALTERMSG> and <EXINFO>
 * markers. CreateFromServerResult reads an XML error document, or falls back to plain text when
 * the text is not well formed. CreateWithDescription writes a CDATA document that the decoder can
 * read back. Two parameterised suites run a table of inputs through one assertion body each, with
 * PrintTo and the name lambda turning each row into a readable test name. In most rows ErrorCode()
 * is expected to be the negation of Code(); CreateResFmt is the exception.
 */
#include "NError.h"

#include "Exceptions.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace Zelkan;

namespace {

// One row of the marker table: name becomes the test name, text is passed to Create, and the three
// strings are the parts it should yield.
struct MarkedCase
{
    const char *name;
    QString text;
    QString msg;
    QString alterMsg;
    QString params;
};

// Lets gtest report a failing row by its name instead of printing every QString field.
void PrintTo(const MarkedCase &c, std::ostream *out)
{
    *out << c.name;
}

class MarkedTextSplit : public testing::TestWithParam<MarkedCase>
{
};

TEST_P(MarkedTextSplit, GivesMessageAlternativeAndExtraInformation)
{
    const MarkedCase &c = GetParam();
    // The code passes through unchanged. Code() gives 42, ErrorCode() gives -42, and Message()
    // keeps the marked text whole.
    const ENError e = ENError::Create(c.text, 42);
    EXPECT_EQ(e.Msg(), c.msg);
    EXPECT_EQ(e.AlterMsg(), c.alterMsg);
    EXPECT_EQ(e.Params(), c.params);
    EXPECT_EQ(e.Message(), c.text);
    EXPECT_EQ(e.Code(), 42);
    EXPECT_EQ(e.ErrorCode(), -42);
    // Create leaves IgnoreParams unset, whereas CreateFromServerResult is expected to set it even
    // when the document has no list.
    EXPECT_FALSE(e.IgnoreParams().has_value());
}

// Worked example for all_three: "A<ALTERMSG>B<EXINFO>C" splits at <ALTERMSG> into A and the rest,
// and the rest splits at <EXINFO> into B and C. When <ALTERMSG> is present, <EXINFO> is looked for
// only after it, so in the reversed row it stays in the message. A second <ALTERMSG> stays in the
// alternative, and lowercase markers are not recognised.
INSTANTIATE_TEST_SUITE_P(Texts, MarkedTextSplit,
    testing::Values(MarkedCase { "plain", "Нет доступа", "Нет доступа", "", "" },
        MarkedCase { "all_three", "A<ALTERMSG>B<EXINFO>C", "A", "B", "C" },
        MarkedCase { "extra_only", "A<EXINFO>C", "A", "", "C" },
        MarkedCase { "alter_only", "A<ALTERMSG>B", "A", "B", "" },
        MarkedCase { "markers_reversed_keep_extra_in_message", "A<EXINFO>C<ALTERMSG>B", "A<EXINFO>C", "B", "" },
        MarkedCase { "first_marker_wins", "A<ALTERMSG>B<ALTERMSG>D", "A", "B<ALTERMSG>D", "" },
        MarkedCase { "markers_are_case_sensitive", "A<altermsg>B", "A<altermsg>B", "", "" },
        MarkedCase { "empty_parts", "<ALTERMSG><EXINFO>", "", "", "" }),
    [](const testing::TestParamInfo<MarkedCase> &row) { return std::string(row.param.name); });

TEST(ENErrorCreate, MessageAndAlternativeGivenApartCarryNoCode)
{
    // With message and alternative given separately, nothing is split: <EXINFO> stays in Msg() and
    // Params() is empty. The code defaults to -1, so ErrorCode() is 1.
    const ENError e = ENError::Create(QStringLiteral("Сообщение<EXINFO>x"), QStringLiteral("Подробности"));
    EXPECT_EQ(e.Code(), -1);
    EXPECT_EQ(e.ErrorCode(), 1);
    EXPECT_EQ(e.Msg(), QStringLiteral("Сообщение<EXINFO>x"));
    EXPECT_EQ(e.AlterMsg(), QStringLiteral("Подробности"));
    EXPECT_TRUE(e.Params().isEmpty());
}

TEST(ENErrorCreate, NestedTakesInnerMessageAsDetailsAndKeepsTheInnerError)
{
    const EConvertError inner(QStringLiteral("'x' is not a valid integer value"));
    // The outer text is still split on its markers, while the inner error's Message() becomes the
    // alternative. The inner error stays reachable and still reports its own class name.
    const ENError e = ENError::CreateNested(QStringLiteral("Ошибка чтения<EXINFO>p"), inner);
    EXPECT_EQ(e.Code(), -1);
    EXPECT_EQ(e.ErrorCode(), 1);
    EXPECT_EQ(e.Msg(), QStringLiteral("Ошибка чтения"));
    EXPECT_EQ(e.Params(), QStringLiteral("p"));
    EXPECT_EQ(e.AlterMsg(), inner.Message());
    ASSERT_NE(e.InnerException(), nullptr);
    EXPECT_EQ(e.InnerException()->ClassName(), QStringLiteral("EConvertError"));
}

TEST(ENErrorCreate, FormattedVariantsDifferOnlyInErrorCode)
{
    // Both variants fill %s and %d from the list, and neither sets a code, so Code() is 0. They
    // differ only in ErrorCode(): 0 for CreateFmt and 1 for CreateResFmt.
    const ENError fmt = ENError::CreateFmt(QStringLiteral("Файл %s, строка %d"), { QStringLiteral("a.xml"), 7 });
    const ENError res = ENError::CreateResFmt(QStringLiteral("Файл %s, строка %d"), { QStringLiteral("a.xml"), 7 });
    for (const ENError *e : { &fmt, &res }) {
        EXPECT_EQ(e->Msg(), QStringLiteral("Файл a.xml, строка 7"));
        EXPECT_EQ(e->Message(), e->Msg());
        EXPECT_EQ(e->Code(), 0);
        EXPECT_TRUE(e->AlterMsg().isEmpty());
    }
    EXPECT_EQ(fmt.ErrorCode(), 0);
    EXPECT_EQ(res.ErrorCode(), 1);
}

TEST(ENErrorCreate, DescriptionDocumentCarriesBothTextsAsCdataAndReadsBack)
{
    // The alternative contains "]]>", which cannot appear inside one CDATA section. The writer
    // therefore ends the section after "]]" and opens a new one starting with ">", as the expected
    // Message() shows.
    const ENError e = ENError::CreateWithDescription(QStringLiteral("Текст"), QStringLiteral("a]]>b"), 5);
    EXPECT_EQ(e.Message(),
        QStringLiteral("<ERROR><MESSAGE><![CDATA[Текст]]></MESSAGE>"
                       "<ALTERMSG><![CDATA[a]]]]><![CDATA[>b]]></ALTERMSG></ERROR>"));
    EXPECT_EQ(e.Code(), 5);
    EXPECT_EQ(e.ErrorCode(), -5);
    EXPECT_EQ(e.Msg(), QStringLiteral("Текст"));
    EXPECT_EQ(e.AlterMsg(), QStringLiteral("a]]>b"));

    // Decoding the written document joins the split sections again, so both texts come back
    // exactly.
    const ENError back = ENError::CreateFromServerResult(e.Message());
    EXPECT_EQ(back.Msg(), QStringLiteral("Текст"));
    EXPECT_EQ(back.AlterMsg(), QStringLiteral("a]]>b"));
}

TEST(ENErrorCreate, RaisedThroughTheBaseKeepsItsClassAndFields)
{
    const ENError e = ENError::Create(QStringLiteral("m<ALTERMSG>a"), 8);
    // Clone gives an owning base pointer. Raise must throw the most derived type, or the ENError
    // catch clause would not match and the fields could not be checked.
    const std::unique_ptr<Exception> held = e.Clone();
    try {
        held->Raise();
        // Reached only if Raise returns instead of throwing.
        FAIL() << "Raise returned";
    } catch (const ENError &caught) {
        EXPECT_EQ(caught.ClassName(), QStringLiteral("ENError"));
        EXPECT_EQ(caught.Code(), 8);
        EXPECT_EQ(caught.AlterMsg(), QStringLiteral("a"));
    }
}

// One decoding row: the expected code, the three texts, whether the error is ignorable, and the
// ignore records in document order.
struct ServerCase
{
    const char *name;
    QString text;
    qint32 code;
    QString msg;
    QString alterMsg;
    QString params;
    bool ignorable;
    QList<TIgnoreParams> ignoreParams;
};

void PrintTo(const ServerCase &c, std::ostream *out)
{
    *out << c.name;
}

class ServerResultDecoding : public testing::TestWithParam<ServerCase>
{
};

TEST_P(ServerResultDecoding, DecodesEveryShapeWithoutRaising)
{
    const ServerCase &c = GetParam();
    const ENError e = ENError::CreateFromServerResult(c.text);
    EXPECT_EQ(e.Code(), c.code);
    EXPECT_EQ(e.ErrorCode(), -c.code);
    EXPECT_EQ(e.Msg(), c.msg);
    EXPECT_EQ(e.AlterMsg(), c.alterMsg);
    EXPECT_EQ(e.Params(), c.params);
    EXPECT_EQ(e.Ignorable(), c.ignorable);
    // Every row expects IgnoreParams to be set, holding an empty list when the document has none.
    ASSERT_TRUE(e.IgnoreParams().has_value());
    EXPECT_EQ(*e.IgnoreParams(), c.ignoreParams);
}

// Plain-text results get this prefix, ending in a carriage return, in front of the message; for
// empty text Msg() is the prefix alone.
const QString kServerPrefix = QStringLiteral("Произошла серверная ошибка \r");

// A code attribute of 0, or one that is not a number, gives -1, and the root's name is not
// checked. Only CDATA sections inside the first MESSAGE below the root are read and joined.
// IGNORE_PARAMS counts only as a direct child of the root. For plain text the code comes from
// characters 5 to 8: "ERR 1234" gives 1234 and "ERR 0042" gives 42. Texts shorter than 8
// characters, or without digits there, give -1.
INSTANTIATE_TEST_SUITE_P(Documents, ServerResultDecoding,
    testing::Values(ServerCase { "full_document",
                        "<ERROR code=\"12\"><MESSAGE><![CDATA[Документ заблокирован]]></MESSAGE>"
                        "<ALTERMSG><![CDATA[стек]]></ALTERMSG><PARAMS><![CDATA[id=5]]></PARAMS></ERROR>",
                        12, "Документ заблокирован", "стек", "id=5", false, {} },
        ServerCase { "no_code", "<ERROR><MESSAGE><![CDATA[m]]></MESSAGE></ERROR>", -1, "m", "", "", false, {} },
        ServerCase { "zero_code", "<ERROR code=\"0\"/>", -1, "", "", "", false, {} },
        ServerCase { "code_not_a_number", "<ERROR code=\"8x\"/>", -1, "", "", "", false, {} },
        ServerCase { "any_root_name", "<FAULT code=\"8\"/>", 8, "", "", "", false, {} },
        ServerCase { "plain_text_message_is_not_read", "<ERROR code=\"3\"><MESSAGE>plain</MESSAGE></ERROR>", 3, "", "",
            "", false, {} },
        ServerCase { "cdata_sections_joined",
            "<ERROR code=\"3\"><MESSAGE>x<![CDATA[ab]]>y<![CDATA[cd]]></MESSAGE></ERROR>", 3, "abcd", "", "", false,
            {} },
        ServerCase { "first_message_anywhere_below_root",
            "<ERROR code=\"3\"><INNER><MESSAGE><![CDATA[deep]]></MESSAGE></INNER>"
            "<MESSAGE><![CDATA[direct]]></MESSAGE></ERROR>",
            3, "deep", "", "", false, {} },
        ServerCase { "ignorable_with_records_in_order",
            "<ERROR code=\"77\"><IGNORE_PARAMS><IGNORE_PARAMS CODE=\"A\" PARAM=\"1\"/>"
            "<OTHER/><IGNORE_PARAMS CODE=\"B\"/></IGNORE_PARAMS></ERROR>",
            77, "", "", "", true, { { "A", "1" }, { "B", "" } } },
        ServerCase { "empty_ignore_list_is_still_ignorable", "<ERROR code=\"77\"><IGNORE_PARAMS/></ERROR>", 77, "", "",
            "", true, {} },
        ServerCase { "ignore_list_deeper_than_root_children_is_not_seen",
            "<ERROR code=\"77\"><X><IGNORE_PARAMS><IGNORE_PARAMS CODE=\"A\"/></IGNORE_PARAMS></X></ERROR>", 77, "", "",
            "", false, {} },
        ServerCase { "plain_text_code_from_characters_5_to_8", "ERR 1234 Сбой базы", 1234,
            kServerPrefix + "ERR 1234 Сбой базы", "", "", false, {} },
        ServerCase {
            "plain_text_without_digits", "Ошибка сервера", -1, kServerPrefix + "Ошибка сервера", "", "", false, {} },
        ServerCase { "plain_text_of_three_characters", "abc", -1, kServerPrefix + "abc", "", "", false, {} },
        ServerCase { "plain_text_shorter_than_8", "err 12", -1, kServerPrefix + "err 12", "", "", false, {} },
        ServerCase { "plain_text_markers_are_split", "ERR 0042 a<ALTERMSG>b<EXINFO>c", 42, kServerPrefix + "ERR 0042 a",
            "b", "c", false, {} },
        ServerCase { "not_well_formed_document_is_plain_text", "<ERROR code=\"5\">", -1,
            kServerPrefix + "<ERROR code=\"5\">", "", "", false, {} },
        ServerCase { "empty_text", "", -1, kServerPrefix, "", "", false, {} }),
    [](const testing::TestParamInfo<ServerCase> &row) { return std::string(row.param.name); });

// Message() keeps the whole document, not just the MESSAGE text.
TEST(ENErrorServerResult, KeepsTheWholeDocumentAsMessage)
{
    const QString document = QStringLiteral("<ERROR code=\"8\"><MESSAGE><![CDATA[Сессия]]></MESSAGE></ERROR>");
    EXPECT_EQ(ENError::CreateFromServerResult(document).Message(), document);
}

} // namespace
