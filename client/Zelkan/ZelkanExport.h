#pragma once

// Symbols of the kernel library are hidden unless marked with ZELKAN_EXPORT. Exception
// classes must be exported so that their type information is shared and a catch in
// another module recognises them.
#define ZELKAN_EXPORT __attribute__((visibility("default")))
