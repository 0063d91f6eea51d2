#include "Exceptions.h"
#include "HTTPStreams.h"

#include <cstdint>

// A response body of any shape is read field by field, as the transport reads answers;
// it ends in one of the system's exceptions or in the last field, never in a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Zelkan::TResponseStream response;
    response.ReceiveStream() = QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        response.StartRead();
        response.ReadInt32();
        response.ReadString();
        response.ReadStringArray();
        response.ReadStringMatrix();
        response.ReadBool16();
        response.ReadInt64();
        response.ReadRemainder();
    } catch (const Zelkan::Exception &) {
    }
    return 0;
}
