/*
 * Both kinds of compression are turned on exactly when the CORBA transport is in use.
 */
#include "KernelCompressionParams.h"

#include "ServIntf.h"

namespace Zelkan {

bool TCompressionParams::ClientCompressionEnabled()
{
    return IsCorbaMode();
}

bool TCompressionParams::ServerCompressionEnabled()
{
    return IsCorbaMode();
}

} // namespace Zelkan
