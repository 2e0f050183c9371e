// The engine's built-in outline font, named Videvov in its messages: DejaVu Sans, embedded.
#pragma once
#include "core/bytes.h"

namespace engine {

core::ByteSpan videvovFontBytes();

}  // namespace engine
