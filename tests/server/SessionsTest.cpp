/*
 * Checks TSessionTable on its own. Open returns positive, distinct ids, and Touch fails once a
 * session is closed or has been idle past the timeout. User names match without regard to case,
 * and an anonymous session never counts as an open session of its user.
 */
#include "Sessions.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

TEST(Sessions, IdsAreDistinctAndPositiveAndSessionsCloseAndExpire)
{
    TSessionTable table(std::chrono::seconds(3600));
    QSet<qint32> ids;
    for (int i = 0; i < 1000; ++i) {
        const qint32 id = table.Open(QStringLiteral("buh"), 1, QString());
        EXPECT_GT(id, 0);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 1000);
    const qint32 id = *ids.begin();
    EXPECT_TRUE(table.Touch(id));
    // "BUH" finds the sessions opened as "buh".
    EXPECT_TRUE(table.HasOpenSession(QStringLiteral("BUH")));
    table.Close(id);
    EXPECT_FALSE(table.Touch(id));
    // CloseAllOf closes the 999 sessions still open.
    table.CloseAllOf(QStringLiteral("buh"));
    EXPECT_FALSE(table.HasOpenSession(QStringLiteral("buh")));

    // With a zero timeout, a session has already expired by its first Touch.
    TSessionTable strict(std::chrono::seconds(0)); // idle for any time at all is too long
    const qint32 gone = strict.Open(QStringLiteral("buh"), 1, QString());
    EXPECT_FALSE(strict.Touch(gone));
}

TEST(Sessions, AnonymousSessionsNeverCountAsOpen)
{
    TSessionTable table(std::chrono::seconds(3600));
    table.Open(QStringLiteral("nobody"), 0, QString());
    EXPECT_FALSE(table.HasOpenSession(QStringLiteral("nobody")));
}

} // namespace
