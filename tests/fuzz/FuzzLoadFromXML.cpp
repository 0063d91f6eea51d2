#include "Exceptions.h"
#include "XMLUtils.h"

#include <cstdint>
#include <cstdlib>

// A text gives a root element or nothing; asked to raise, it raises the loader's error
// and nothing else.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const Zelkan::TXMLElement quiet = Zelkan::LoadFromXML(text, false);
    try {
        const Zelkan::TXMLElement root = Zelkan::LoadFromXML(text, true);
        if (!root || !quiet || root.XML() != quiet.XML())
            std::abort();
    } catch (const Zelkan::Exception &e) {
        if (quiet || !e.Message().startsWith(QStringLiteral("Error loading XML")))
            std::abort();
    }
    return 0;
}
