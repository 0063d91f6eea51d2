#include "Exceptions.h"
#include "NStringUtils.h"

#include <cstdint>
#include <cstdlib>

// Any text either converts, and then writes back to a text that converts to the same
// value, or raises one of the system's exceptions.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        const Zelkan::TDateTime value = Zelkan::NStringToDateTime(text);
        if (Zelkan::NStringToDateTime(Zelkan::DateTimeToNString(value)) != value)
            std::abort();
    } catch (const Zelkan::Exception &) {
    }
    return 0;
}
