/*
 * Tests the client ini reader: TIniFile loads or parses text into sections, TClientIniParams
 * merges the COMMON and Server sections with the section named by the server mode into one
 * case-insensitive name=value list, and GetClientIniParam reads through the global IniFileName.
 */
#include "ClientIniParams.h"

#include "AnsiCodec.h"
#include "Exceptions.h"
#include "QtPrinters.h"
#include "Utils.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace Zelkan;

namespace {

// Builds the parameters straight from text, so no file is needed.
TClientIniParams paramsOf(const char *text)
{
    return TClientIniParams(TIniFile::FromText(QString::fromUtf8(text)));
}

TEST(ClientIniParams, MergesCommonServerAndTheSectionOfTheMode)
{
    // The mode http selects the HTTP section; CORBA and OTHER are not merged, so their names read
    // as empty.
    const TClientIniParams params = paramsOf("[COMMON]\nLibPath = C:\\Lib\n"
                                             "[Server]\nServerMode=http\n"
                                             "[HTTP]\nURL=http://127.0.0.1:8080/\n"
                                             "[CORBA]\nORB=corbaloc::x\n"
                                             "[OTHER]\nSecret=1\n");
    // Names are looked up without regard to case, and the answer keeps the value's own spelling.
    EXPECT_EQ(params.Value(QStringLiteral("servermode")), QStringLiteral("http"));
    EXPECT_EQ(params.Value(QStringLiteral("LIBPATH")), QStringLiteral("C:\\Lib"));
    EXPECT_EQ(params.Value(QStringLiteral("Url")), QStringLiteral("http://127.0.0.1:8080/"));
    EXPECT_EQ(params.Value(QStringLiteral("ORB")), QString());
    EXPECT_EQ(params.Value(QStringLiteral("Secret")), QString());
    EXPECT_EQ(params.Value(QStringLiteral("Missing")), QString());
}

TEST(ClientIniParams, CorbaSectionWithoutServerModeMeansCorba)
{
    // With no ServerMode entry, a CORBA section makes ServerMode read as CORBA.
    const TClientIniParams params = paramsOf("[COMMON]\nLibPath=x\n[CORBA]\nORB=corbaloc::host:2809\n");
    EXPECT_EQ(params.Value(QStringLiteral("ServerMode")), QStringLiteral("CORBA"));
    EXPECT_EQ(params.Value(QStringLiteral("ORB")), QStringLiteral("corbaloc::host:2809"));
}

TEST(ClientIniParams, FileWithoutSectionsIsAPlainList)
{
    // Without sections the whole file is one list; the comment and blank lines are skipped and the
    // value starts after the first '=', keeping later ones.
    const TClientIniParams params = paramsOf("; comment\nServerMode=HTTP\n\nURL=http://h/a=b\n");
    EXPECT_EQ(params.Value(QStringLiteral("servermode")), QStringLiteral("HTTP"));
    EXPECT_EQ(params.Value(QStringLiteral("URL")), QStringLiteral("http://h/a=b"));
}

TEST(ClientIniParams, RepeatedNameReadsAsTheFirstEntryInCaseInsensitiveOrder)
{
    // Three entries for one name give two listed entries, and the lookup answers the first listed
    // one, 10, though COMMON's 30 comes earlier in the file.
    const TClientIniParams params = paramsOf("[COMMON]\nTimeout=30\n[SERVER]\nTimeout=10\ntimeout=30\n");
    EXPECT_EQ(params.Entries(), QStringList({ QStringLiteral("Timeout=10"), QStringLiteral("Timeout=30") }));
    EXPECT_EQ(params.Value(QStringLiteral("TIMEOUT")), QStringLiteral("10"));
}

TEST(IniFile, ReadsUtf8WithOrWithoutBomAndFallsBackToWindows1251)
{
    QTemporaryDir dir;
    const QString text = QStringLiteral("[COMMON]\r\nCaption=Бюджет\r\n");
    // The same text as UTF-8, as UTF-8 after a byte-order mark, and in the single-byte code page
    // must all load alike.
    const QList<QByteArray> encodings { text.toUtf8(), QByteArray("\xEF\xBB\xBF") + text.toUtf8(), ToAnsi(text) };
    for (const QByteArray &bytes : encodings) {
        QFile file(dir.filePath(QStringLiteral("c.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        const TIniFile ini = TIniFile::Load(file.fileName());
        // The section name is matched without regard to case.
        EXPECT_EQ(ini.SectionValues(QStringLiteral("common")), QStringList { QStringLiteral("Caption=Бюджет") });
    }
}

TEST(GetClientIniParam, UnreadableFileFailsOnceThenAnswersEmpty)
{
    QTemporaryDir dir;
    // IniFileName is global, so the test points it at a missing file and clears it at the end for
    // the tests that follow.
    IniFileName = dir.filePath(QStringLiteral("missing.ini"));
    EXPECT_THROW(GetClientIniParam(QStringLiteral("ServerMode")), EFOpenError);
    QFile file(IniFileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("ServerMode=HTTP\n");
    file.close();
    // After one failed load the list stays empty even once the file exists.
    EXPECT_EQ(GetClientIniParam(QStringLiteral("ServerMode")), QString()) << "the list is never rebuilt";
    IniFileName.clear();
}

} // namespace
