#include "NError.h"

#include <cstdint>
#include <cstdlib>

// Decoding a server error must never raise, whatever the server sent.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        const Zelkan::ENError e = Zelkan::ENError::CreateFromServerResult(text);
        if (!e.IgnoreParams())
            std::abort(); // a decoded server error always has its ignore list
    } catch (...) {
        std::abort();
    }
    return 0;
}
