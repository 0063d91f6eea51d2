/*
 * Checks TParams, a set of typed parameters kept in one registry section. A subclass declares
 * names and defaults in DeclareDefaults. Load resets to those defaults, then reads stored values.
 * SetValue converts to the declared type, writes and notifies listeners only on a real change, and
 * Reset returns to the defaults without writing. Names compare without case. TearDown deletes the
 * Software key of the current-user hive, so each test starts with an empty section.
 */
#include "RegParams.h"

#include "QtPrinters.h"
#include "Utils.h"

#include <gtest/gtest.h>

using namespace Zelkan;

namespace {

// Three parameters whose defaults a test can change between resets.
class SampleParams : public TParams
{
public:
    // Only the section is named here; the defaults come from DeclareDefaults when the set is
    // loaded or reset.
    SampleParams() { SetCurrentSection(QStringLiteral("Sample")); }

    // Read each time DeclareDefaults runs, so a change takes effect at the next Reset.
    int defaultCount = 5;

protected:
    void DeclareDefaults() override
    {
        // The type of each default fixes the parameter's type: Count is an integer, Enabled a
        // boolean and Name a string.
        SetValue(QStringLiteral("Count"), defaultCount);
        SetValue(QStringLiteral("Enabled"), true);
        SetValue(QStringLiteral("Name"), QStringLiteral("по умолчанию"));
    }
};

class RegParamsTest : public testing::Test
{
protected:
    void TearDown() override { store().DeleteKey(QStringLiteral("Software")); }

    static TRegistryStore &store() { return RegistryStore(THive::CurrentUser); }
    static QString section() { return RegRootKeyPath + QStringLiteral("Sample"); }
    // Reads the raw stored value, so a test can tell whether SetValue wrote anything.
    static std::optional<TRegValue> stored(const char *name)
    {
        return store().ReadValue(section(), QString::fromLatin1(name));
    }
};

TEST_F(RegParamsTest, LoadWithoutSectionKeepsDefaultsAndCreatesAnEmptySection)
{
    SampleParams params;
    // On an empty registry Load keeps the defaults and creates the section with no values.
    params.Load();
    EXPECT_EQ(params.GetValue(QStringLiteral("count")), QVariant(5));
    EXPECT_EQ(params.GetValue(QStringLiteral("Enabled")), QVariant(true));
    EXPECT_EQ(params.GetValue(QStringLiteral("Name")), QVariant(QStringLiteral("по умолчанию")));
    EXPECT_TRUE(store().KeyExists(section()));
    EXPECT_TRUE(store().Values(section()).isEmpty());
}

TEST_F(RegParamsTest, LoadAnnouncesOnlyTheResetToDefaultsNotTheValuesItReads)
{
    // A stored name in another case still matches Count, and an integer 0 reads back as false for
    // the boolean.
    store().WriteValue(section(), QStringLiteral("COUNT"), TRegValue::FromInteger(9));
    store().WriteValue(section(), QStringLiteral("Enabled"), TRegValue::FromInteger(0));
    SampleParams params;
    params.Load();
    EXPECT_EQ(params.GetValue(QStringLiteral("Count")), QVariant(9));
    EXPECT_EQ(params.GetValue(QStringLiteral("Enabled")), QVariant(false));

    int calls = 0;
    params.addListener(QStringLiteral("Count"), MakeParamsListener([&] { ++calls; }));
    store().WriteValue(section(), QStringLiteral("Count"), TRegValue::FromInteger(11));
    // This Load first resets Count from 9 to the default 5, which notifies, then reads 11 without
    // notifying.
    params.Load();
    EXPECT_EQ(calls, 1) << "9 back to the default 5 is announced, 11 read from the registry is not";
    EXPECT_EQ(params.GetValue(QStringLiteral("Count")), QVariant(11));
}

TEST_F(RegParamsTest, StoredValueOfAnotherKindFailsTheLoad)
{
    // A string stored where an integer is declared makes Load raise rather than convert.
    store().WriteValue(section(), QStringLiteral("Count"), TRegValue::FromString(QStringLiteral("many")));
    SampleParams params;
    EXPECT_THROW(params.Load(), ERegistryException);
}

TEST_F(RegParamsTest, ChangedValueIsWrittenAndAnnouncedEqualOneIsNot)
{
    SampleParams params;
    params.Load();
    QStringList calls;
    const auto first = MakeParamsListener([&] { calls << QStringLiteral("first"); });
    const auto second = MakeParamsListener([&] { calls << QStringLiteral("second"); });
    params.addListener(QStringLiteral("Count"), first);
    params.addListener(QStringLiteral("COUNT"), second);
    // Adding the same listener again for the same name registers it only once.
    params.addListener(QStringLiteral("Count"), first); // not a second time

    // The int 5, the string "5" and an unsigned char 5 all equal the current value after
    // conversion, so nothing is written or announced.
    params.SetValue(QStringLiteral("Count"), 5);
    params.SetValue(QStringLiteral("Count"), QStringLiteral("5")); // equal by value
    params.SetValue(QStringLiteral("Count"), static_cast<unsigned char>(5));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_FALSE(stored("Count"));

    // A string converting to a different integer is a change: both listeners run in the order
    // added, and the integer 7 is written.
    params.SetValue(QStringLiteral("Count"), QStringLiteral("7"));
    EXPECT_EQ(calls, QStringList({ QStringLiteral("first"), QStringLiteral("second") }));
    EXPECT_EQ(params.GetValue(QStringLiteral("Count")), QVariant(7));
    EXPECT_EQ(*stored("Count"), TRegValue::FromInteger(7));

    params.removeListener(QStringLiteral("Count"), first);
    // A second removal has no effect, so only the second listener hears the change to 8.
    params.removeListener(QStringLiteral("Count"), first);
    params.SetValue(QStringLiteral("Count"), 8);
    EXPECT_EQ(calls.last(), QStringLiteral("second"));
    EXPECT_EQ(calls.size(), 3);

    // Booleans are stored as integers, and Name keeps its string type, so 12 is written as the
    // text "12".
    params.SetValue(QStringLiteral("Enabled"), false);
    EXPECT_EQ(*stored("Enabled"), TRegValue::FromInteger(0));
    params.SetValue(QStringLiteral("Name"), 12);
    EXPECT_EQ(*stored("Name"), TRegValue::FromString(QStringLiteral("12")));
}

TEST_F(RegParamsTest, ResetAnnouncesChangedDefaultsButWritesNothing)
{
    SampleParams params;
    params.Load();
    params.SetValue(QStringLiteral("Count"), 1);
    // Deleting the section lets the test see that Reset writes nothing back.
    store().DeleteKey(section());
    int calls = 0;
    params.addListener(QStringLiteral("Count"), MakeParamsListener([&] { ++calls; }));
    params.defaultCount = 6;
    // Reset reruns DeclareDefaults, now with 6, and notifies because the value changes from 1 to
    // 6.
    params.Reset();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(params.GetValue(QStringLiteral("Count")), QVariant(6));
    EXPECT_EQ(params.Mode(), mdNormal);
    EXPECT_FALSE(store().KeyExists(section()));
}

TEST_F(RegParamsTest, RefusedCallsLeaveTheSetUnchanged)
{
    SampleParams params;
    params.Load();
    // A refused SetValue of an unknown name must leave no new parameter behind, which IndexOfParam
    // confirms by raising.
    const auto refuses = [&](const QVariant &value, const QString &text) {
        try {
            params.SetValue(QStringLiteral("New"), value);
            ADD_FAILURE() << "accepted " << value.typeName();
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), text);
        }
        EXPECT_THROW(params.IndexOfParam(QStringLiteral("New")), Exception);
    };
    // A double and an invalid QVariant are refused as the wrong type, while a 64-bit integer gets
    // its own message.
    refuses(QVariant(1.5), QStringLiteral("Неверный тип параметра"));
    refuses(QVariant(qint64(1)), QStringLiteral("Параметр int64 пока не обрабатывается"));
    refuses(QVariant(), QStringLiteral("Неверный тип параметра"));

    // A failed conversion for an existing name keeps the old value and writes nothing.
    EXPECT_THROW(params.SetValue(QStringLiteral("Count"), QStringLiteral("seven")), EConvertError);
    EXPECT_EQ(params.GetValue(QStringLiteral("Count")), QVariant(5));
    EXPECT_FALSE(stored("Count"));

    try {
        params.GetValue(QStringLiteral("Missing"));
        ADD_FAILURE() << "a missing parameter was read";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Параметр Missing не найден"));
    }
}

TEST_F(RegParamsTest, PositionsFollowCaseInsensitiveNameOrder)
{
    SampleParams params;
    params.Load();
    // Positions follow the names sorted without case, so Count, Enabled and Name are 0, 1 and 2
    // whatever the lookup's case.
    EXPECT_EQ(params.IndexOfParam(QStringLiteral("count")), 0);
    EXPECT_EQ(params.IndexOfParam(QStringLiteral("ENABLED")), 1);
    EXPECT_EQ(params.IndexOfParam(QStringLiteral("Name")), 2);
}

} // namespace
