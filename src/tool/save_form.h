// A saved game as the tool reads it: the first top-level "FORM" of type "SAVE", each chunk
// found by its id and cut to the form's end; fields of missing or short chunks stay as
// prepared (zero, version 1).
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "core/bytes.h"
#include "core/result.h"

namespace tool {

class OutputWriter;

struct SaveForm {
    std::string name;                              // at most 47 bytes
    std::array<std::uint8_t, 380> summary{};       // "MISS": mission, call sign, rank ...
    std::array<std::uint8_t, 4> version{1, 0, 0, 0};
    std::array<std::uint8_t, 120> variables{};     // "VARS"
    std::array<std::uint8_t, 4> pool_entry{};      // "PILO"
    std::array<std::uint8_t, 12> wing{};           // "ALPH"
    bool found = false;                            // the file holds a "SAVE" form
};

// Never fails: a file without the form gives found = false.
SaveForm readSaveForm(core::ByteSpan file);

// Everything a saved game holds as labelled lines (save info).
Result<void> printSaveInfo(OutputWriter& out, const SaveForm& save);

}  // namespace tool
