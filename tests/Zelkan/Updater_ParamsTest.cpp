/*
 * Tests TUpdaterParams, the updater settings kept under the Updater key below the registry root of
 * the current user. SetUp runs InitUpdater, which creates that key and loads the settings, and
 * TearDown deletes the user's Software key so each test starts as a fresh workstation. `stored`
 * reads one raw value straight from the key, so tests can see what a setter actually wrote.
 * Several getters combine stored settings with what the server reported.
 */
#include "Updater_Params.h"

#include "QtPrinters.h"
#include "Utils.h"

#include <gtest/gtest.h>

using namespace Zelkan;

namespace {

class UpdaterParamsTest : public testing::Test
{
protected:
    void SetUp() override { InitUpdater(); }
    void TearDown() override { RegistryStore(THive::CurrentUser).DeleteKey(QStringLiteral("Software")); }

    static TUpdaterParams &params() { return *UpdaterParams(); }
    // Reads straight from the registry rather than through the params object, so it shows exactly
    // what was written.
    static std::optional<TRegValue> stored(const char *name)
    {
        return RegistryStore(THive::CurrentUser)
            .ReadValue(RegRootKeyPath + QStringLiteral("Updater"), QString::fromLatin1(name));
    }
};

TEST_F(UpdaterParamsTest, FreshWorkstation)
{
    EXPECT_EQ(params().CurrentSection(), QStringLiteral("Updater"));
    EXPECT_FALSE(params().isTakedServer());
    // The defaults on a fresh workstation are UpdateKind 3, ServerUpdateKind 1, CheckUpdate 1 and
    // no update-server ini file.
    EXPECT_EQ(params().UpdateKind(), 3);
    EXPECT_EQ(params().ServerUpdateKind(), 1);
    EXPECT_EQ(params().CheckUpdate(), 1);
    EXPECT_TRUE(params().GetClientResource().isEmpty());
    EXPECT_FALSE(params().UseUpdateServer());
    EXPECT_EQ(params().CreateUpdateServerIniFile(), nullptr);
    const TXMLElement root = params().GetResDescElement();
    EXPECT_EQ(root.TagName(), QStringLiteral("RESOURCELIST"));
    EXPECT_EQ(root.Attribute(QStringLiteral("CAPTION")), QStringLiteral("Список ресурсов"));
    EXPECT_TRUE(RegistryStore(THive::CurrentUser).KeyExists(RegRootKeyPath + QStringLiteral("Updater")));
}

TEST_F(UpdaterParamsTest, DefaultDescriptionListsTheThreeResources)
{
    EXPECT_EQ(DefaultResDescription(),
        QStringLiteral("<RESOURCELIST CAPTION=\"Список ресурсов\"> <RESOURCE>"
                       " <RESOURCE NAME=\"INI\" CAPTION=\"Конфигурация подключения\" REQUIRED=\"0\">"
                       " <ITEM> <ITEM PATH=\"*.INI\"/> </ITEM> </RESOURCE>"
                       " <RESOURCE NAME=\"UPDATER\" CAPTION=\"Обновление клиентской части\" REQUIRED=\"1\">"
                       " <ITEM> <ITEM PATH=\"UPDATER\"/> </ITEM> </RESOURCE>"
                       " <RESOURCE NAME=\"CLIENT\" CAPTION=\"Клиентское приложение\" REQUIRED=\"1\">"
                       " <ITEM> <ITEM PATH=\"DORVANE\"/> <ITEM PATH=\"*.OCX\"/> <ITEM PATH=\"KILLCACHE.BAT\"/>"
                       " <ITEM PATH=\"*.BPL\"/> </ITEM> </RESOURCE> </RESOURCE> </RESOURCELIST>"));
}

// The server's kind takes effect only after SetTakedServer(true). A kind then set with
// SetStoredUpdateKind wins again and is written as an integer value.
TEST_F(UpdaterParamsTest, EffectiveKindFollowsTheServerOnlyWhenItReportedOne)
{
    params().SetServerUpdateKind(2);
    EXPECT_EQ(params().UpdateKind(), 3);
    params().SetTakedServer(true);
    EXPECT_EQ(params().UpdateKind(), 2);
    params().SetStoredUpdateKind(1);
    EXPECT_EQ(params().UpdateKind(), 1);
    EXPECT_EQ(*stored("UpdateKind"), TRegValue::FromInteger(1));
}

// A stored kind of 0 makes CheckUpdate read 3 whatever was set, while kind 2 lets the set value 2
// through.
TEST_F(UpdaterParamsTest, NoUpdateMeansNeverCheck)
{
    params().SetCheckUpdate(2);
    params().SetStoredUpdateKind(0);
    EXPECT_EQ(params().CheckUpdate(), 3);
    params().SetStoredUpdateKind(2);
    EXPECT_EQ(params().CheckUpdate(), 2);
}

// With no stored path, Path returns the server path. Setting a path equal to the server path
// stores an empty string instead, and the comparison is case-sensitive.
TEST_F(UpdaterParamsTest, PathFallsBackToServerPathAndDoesNotStoreItTwice)
{
    params().SetServerPath(QStringLiteral("\\\\srv\\share"));
    EXPECT_EQ(params().Path(), QStringLiteral("\\\\srv\\share"));
    params().SetPath(QStringLiteral("\\\\other\\share"));
    EXPECT_EQ(*stored("Path"), TRegValue::FromString(QStringLiteral("\\\\other\\share")));
    params().SetPath(QStringLiteral("\\\\srv\\share"));
    EXPECT_EQ(*stored("Path"), TRegValue::FromString(QString()));
    params().SetPath(QStringLiteral("\\\\SRV\\share")); // compared exactly
    EXPECT_EQ(*stored("Path"), TRegValue::FromString(QStringLiteral("\\\\SRV\\share")));
}

TEST_F(UpdaterParamsTest, ResourceListIsSplitExactly)
{
    // Splitting on ';' works like StrToStrArray, so a trailing separator adds an empty name.
    params().SetResList(QStringLiteral("CLIENT;INI"));
    EXPECT_EQ(params().GetClientResource(), TStringArray({ "CLIENT", "INI" }));
    params().SetResList(QStringLiteral("CLIENT;"));
    EXPECT_EQ(params().GetClientResource(), TStringArray({ "CLIENT", "" }));
}

TEST_F(UpdaterParamsTest, DescriptionThatIsNotXmlIsReplacedByTheDefault)
{
    // Text that does not parse is replaced by the default both in the returned element and in the
    // registry.
    params().SetResDescription(QStringLiteral("<RESOURCELIST"));
    const TXMLElement root = params().GetResDescElement();
    EXPECT_EQ(root.TagName(), QStringLiteral("RESOURCELIST"));
    EXPECT_EQ(*stored("ResDescription"), TRegValue::FromString(DefaultResDescription()));
}

TEST_F(UpdaterParamsTest, LoadsWhatAnEarlierRunStored)
{
    params().SetResList(QStringLiteral("CLIENT"));
    params().SetExPathes(QStringLiteral("\\\\a;\\\\b"));
    // Running InitUpdater again reloads what the setters wrote, so values survive a restart.
    InitUpdater();
    EXPECT_EQ(params().ResList(), QStringLiteral("CLIENT"));
    EXPECT_EQ(params().ExPathes(), QStringLiteral("\\\\a;\\\\b"));
}

// Resources are walked in document order, and each contributes its ITEM PATH masks. Naming CLIENT
// together with client still gives each mask once, and an unknown name gives nothing.
TEST(GetResourcePaths, CollectsMasksOfTheNamedResourcesInDocumentOrder)
{
    const TXMLElement description = LoadFromXML(DefaultResDescription(), true);
    EXPECT_EQ(GetResourcePaths({ "CLIENT", "client" }, description),
        TStringArray({ "DORVANE", "*.OCX", "KILLCACHE.BAT", "*.BPL" }));
    EXPECT_EQ(GetResourcePaths({ "UPDATER" }, description), TStringArray({ "UPDATER" }));
    EXPECT_EQ(GetResourcePaths({ "INI", "UPDATER" }, description), TStringArray({ "*.INI", "UPDATER" }));
    EXPECT_TRUE(GetResourcePaths({ "NONE" }, description).isEmpty());
}

} // namespace
