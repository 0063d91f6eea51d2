#pragma once

#include "ZelkanExport.h"

namespace Zelkan {

/// Whether XML texts travel in their compressed forms ("gzipv1"/"gzipv2"): only on the
/// CORBA transport; the HTTP transport compresses whole bodies instead.
class ZELKAN_EXPORT TCompressionParams
{
public:
    static bool ClientCompressionEnabled();
    static bool ServerCompressionEnabled();
};

} // namespace Zelkan
