/*
 * Tests the process-wide error handler registry. Checkers are registered with
 * TErrorHandlersHolder, and IsErrorHandled asks them about an ENError's code. CountingChecker
 * claims one code and counts its calls, so the tests can see which checkers were asked and in what
 * order.
 */
#include "NErrorHandler.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace Zelkan;

namespace {

class CountingChecker : public IErrorHandlerChecker
{
public:
    explicit CountingChecker(qint32 handledCode)
        : m_handledCode(handledCode)
    {
    }
    bool CanHandle(qint32 code) override
    {
        // Counts every question, including those answered false.
        ++Calls;
        return code == m_handledCode;
    }
    int Calls = 0;

private:
    qint32 m_handledCode;
};

// Leaves the process-wide holder as each test found it.
class ErrorHandlers : public testing::Test
{
protected:
    void TearDown() override
    {
        // The holder may be absent, so it is checked on each pass; units are removed from the
        // front until none remain.
        while (ErrorHandlersHolder() && !ErrorHandlersHolder()->Units().isEmpty())
            TErrorHandlersHolder::UnregisterErrorHandlerManager(ErrorHandlersHolder()->Units().first().Manager);
    }
};

TEST_F(ErrorHandlers, NothingRegisteredHandlesNothing)
{
    EXPECT_FALSE(IsErrorHandled(ENError::Create(QStringLiteral("m"), 5)));
}

TEST_F(ErrorHandlers, FirstTrueAnswerInRegistrationOrderWins)
{
    auto first = std::make_shared<CountingChecker>(5);
    auto second = std::make_shared<CountingChecker>(5);
    TErrorHandlersHolder::RegisterErrorHandlerManager(first);
    TErrorHandlersHolder::RegisterErrorHandlerManager(second);
    ASSERT_NE(ErrorHandlersHolder(), nullptr);

    EXPECT_TRUE(IsErrorHandled(ENError::Create(QStringLiteral("m"), 5)));
    // The first checker claims code 5, so the second is not asked; for code 6 both are asked, in
    // registration order.
    EXPECT_EQ(first->Calls, 1);
    EXPECT_EQ(second->Calls, 0);

    EXPECT_FALSE(IsErrorHandled(ENError::Create(QStringLiteral("m"), 6)));
    EXPECT_EQ(first->Calls, 2);
    EXPECT_EQ(second->Calls, 1);
}

TEST_F(ErrorHandlers, TwiceRegisteredIsAskedTwiceAndUnregisteredOnceAtATime)
{
    auto checker = std::make_shared<CountingChecker>(-100);
    auto stranger = std::make_shared<CountingChecker>(-100);
    TErrorHandlersHolder::RegisterErrorHandlerManager(checker);
    TErrorHandlersHolder::RegisterErrorHandlerManager(checker);

    // Unregistering a checker that was never registered changes nothing.
    TErrorHandlersHolder::UnregisterErrorHandlerManager(stranger);
    EXPECT_EQ(ErrorHandlersHolder()->Units().size(), 2);

    EXPECT_FALSE(IsErrorHandled(ENError::Create(QStringLiteral("m"), 1)));
    // Registered twice, the checker holds two units and is asked twice about one error.
    EXPECT_EQ(checker->Calls, 2);

    TErrorHandlersHolder::UnregisterErrorHandlerManager(checker);
    EXPECT_EQ(ErrorHandlersHolder()->Units().size(), 1);
    TErrorHandlersHolder::UnregisterErrorHandlerManager(checker);
    EXPECT_TRUE(ErrorHandlersHolder()->Units().isEmpty());
    // After both unregisters, only the test's own shared_ptr remains.
    EXPECT_EQ(checker.use_count(), 1) << "the holder must release its references";
}

} // namespace
