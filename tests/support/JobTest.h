#pragma once

#include "FakeServIntf.h"
#include "JobManager.h"
#include "ManualClock.h"

#include <gtest/gtest.h>

/// Jobs against a scripted transport, with a clock that moves only when the test says.
class JobTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Zelkan::SetClock(clock);
        fake = FakeServIntf::Install();
    }
    void TearDown() override
    {
        Zelkan::FreeJobManager();
        Zelkan::SetServIntf(nullptr, false);
        Zelkan::SetClock(nullptr);
    }

    /// Moves the clock and runs one tick of the job manager.
    void tickAfter(qint64 ms)
    {
        clock->Advance(ms);
        Zelkan::TheJobManager().Tick();
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<FakeServIntf> fake;
};
