// Peak resident memory of the running benchmark, for the figures the benchmarks print.
#pragma once

#include <sys/resource.h>

inline long maxRssKiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
