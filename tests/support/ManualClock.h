#pragma once

#include "Clock.h"

/// A clock that stands still until the test moves it.
class ManualClock : public Zelkan::IClock
{
public:
    Zelkan::TDateTime Now() const override { return now; }
    void Advance(qint64 ms) { now += ms / 86400000.0; }

    Zelkan::TDateTime now = Zelkan::EncodeDate(2026, 12, 15) + 0.5;
};
