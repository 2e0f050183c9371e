// The keyboard's key names as the game's bitmap fonts draw them, by game key code, kept up to
// date with the keyboard layout; and the game's default controls file, default.txt.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/bytes.h"
#include "engine/controls/force_feedback.h"

namespace engine {

struct KeyNameEntry {
    std::array<std::uint8_t, 27> text{};  // the game's 8-bit text
    std::uint8_t length = 0;

    std::string_view view() const { return {reinterpret_cast<const char*>(text.data()), length}; }
};
using KeyNameTable = std::array<KeyNameEntry, 256>;

// The layout's UTF-8 name of the key at an SDL scancode; empty when it has none.
using KeyNameSource = std::string (*)(int scancode);

// Names every code: the layout's name of its key, cut at 27 bytes; "Unknown" for a code without
// a key or a key without a name. `source` defaults to the platform's (the video subsystem must run).
void rebuildKeyNames(KeyNameTable& names, KeyNameSource source = nullptr);

// default.txt's bytes (a mod's copy first); none, after a warning, when it can't be read.
std::optional<core::Bytes> readDefaultControlsFile(const GameFolderReader& read);

}  // namespace engine
