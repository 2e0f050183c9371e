// The keyboard: the game numbers keys by their DirectInput codes (0 to 255); SDL numbers them by
// scancodes (the USB usage numbers, the same in SDL2 and SDL3). One table of pairs links the two,
// and the keyboard layout names each key.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

constexpr int scancode_count = 512;  // SDL's scancodes lie below this
constexpr int game_key_count = 256;

// The game key code of an SDL scancode, or none for a key the game doesn't know.
std::optional<std::uint8_t> gameKeyForScancode(int scancode);
// The SDL scancode of a game key code, or none for a code without a key.
std::optional<int> scancodeForGameKey(int game_key);

// SDL_GetKeyName of SDL_GetKeyFromScancode (no modifiers, not for a key event): the current
// layout's name of the key at `scancode`; empty when the layout gives none. Needs the video
// subsystem, which holds the keymap.
std::string keyNameForScancode(int scancode);

}  // namespace platform
