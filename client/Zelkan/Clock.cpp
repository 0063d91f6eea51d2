/*
 * Keeps the process-wide clock behind `Clock()`, starting with the system time.
 */
#include "Clock.h"

#include <cmath>

namespace Zelkan {

namespace {

class TSystemClock final : public IClock
{
public:
    TDateTime Now() const override { return Zelkan::Now(); }
};

std::shared_ptr<IClock> &installed()
{
    static std::shared_ptr<IClock> clock = std::make_shared<TSystemClock>();
    return clock;
}

} // namespace

void SetClock(std::shared_ptr<IClock> clock)
{
    installed() = clock ? std::move(clock) : std::make_shared<TSystemClock>();
}

const IClock &Clock()
{
    return *installed();
}

qint64 MilliSecondsBetween(TDateTime earlier, TDateTime later)
{
    // TDateTime counts days, so half a day (0.5) gives 43200000 ms, rounded to the nearest
    // millisecond.
    return std::llround((later - earlier) * 86400000.0);
}

} // namespace Zelkan
