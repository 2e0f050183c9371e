// The radio player's record, kept by the run for the whole run: the two archives it plays from
// (the spoken lines and the pilots' face films), the mods whose files may replace lines, and the
// mods' audio decoders. An archive that couldn't be opened is absent; the radio then plays no
// lines, or shows no films.
#pragma once
#include <array>
#include <cstdint>
#include <optional>

#include "formats/hog.h"
#include "formats/mod_source.h"

namespace engine {

class MovieDecoder;

struct Radio {
    std::optional<formats::HogArchive> speech;  // ms_speech/msspeech.hog
    std::optional<formats::HogArchive> films;   // pilots/pilots.hog
    const formats::ModFileMap* mods = nullptr;  // the loaded mods' files
    MovieDecoder* decoders = nullptr;           // for the mods' recordings; none decodes none
    std::int32_t line = -1;                     // the line playing; -1 none
    // The game's own way of playing lines (--original).
    std::array<std::uint8_t, 3> original{};
};

}  // namespace engine
