// Walking a film's chunk stream and saving every picture as an indexed PNG file; fm8 extract
// and the sibling game's comms films use it.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "core/bytes.h"
#include "core/result.h"

namespace tool {

struct ToolContext;

// Writes <base>_000.png, <base>_001.png ... into `out_dir` (created with its parents) and says
// "can't decode chunk <n> of <base>: <error>" for chunks that do not decode. `film` is changed
// in place when `scrambled` (its chunks are unscrambled). Gives the number of pictures written.
Result<std::uint64_t> writeFilmFrames(const ToolContext& ctx, std::span<std::uint8_t> film, bool scrambled, std::string_view base,
                                      std::string_view out_dir);

// Whether the chunk stream holds a picture, walked as writeFilmFrames walks it (the film itself is
// left as it is): nothing when it does, else the first chunk's decoding error, or NotAFilm when no
// chunk could be tried.
Result<void> checkFilmHasFrames(core::ByteSpan film, bool scrambled);

}  // namespace tool
