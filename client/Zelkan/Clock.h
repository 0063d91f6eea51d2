#pragma once

#include "DateTime.h"
#include "ZelkanExport.h"

#include <memory>

namespace Zelkan {

/// Where the job manager reads the time, so tests can move it instead of waiting.
class ZELKAN_EXPORT IClock
{
public:
    virtual ~IClock() = default;
    virtual TDateTime Now() const = 0;
};

/// Installs the clock of the process; null restores the system clock.
ZELKAN_EXPORT void SetClock(std::shared_ptr<IClock> clock);
ZELKAN_EXPORT const IClock &Clock();

/// Milliseconds from `earlier` to `later`.
ZELKAN_EXPORT qint64 MilliSecondsBetween(TDateTime earlier, TDateTime later);

} // namespace Zelkan
