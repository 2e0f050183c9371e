#include "platform/keyboard.h"

#include <SDL.h>

#include <array>

namespace platform {
namespace {

struct KeyPair {
    std::uint8_t game_key;
    std::uint16_t scancode;
};

// Each pair is one physical key. Backslash (49) and the non-US hash key (50) share code 0x2B;
// the code's own scancode is the backslash's, listed first.
constexpr KeyPair key_pairs[] = {
    {1, 41},    {2, 30},    {3, 31},    {4, 32},    {5, 33},    {6, 34},    {7, 35},
    {8, 36},    {9, 37},    {10, 38},   {11, 39},   {12, 45},   {13, 46},   {14, 42},
    {15, 43},   {16, 20},   {17, 26},   {18, 8},    {19, 21},   {20, 23},   {21, 28},
    {22, 24},   {23, 12},   {24, 18},   {25, 19},   {26, 47},   {27, 48},   {28, 40},
    {29, 224},  {30, 4},    {31, 22},   {32, 7},    {33, 9},    {34, 10},   {35, 11},
    {36, 13},   {37, 14},   {38, 15},   {39, 51},   {40, 52},   {41, 53},   {42, 225},
    {43, 49},   {43, 50},   {44, 29},   {45, 27},   {46, 6},    {47, 25},   {48, 5},
    {49, 17},   {50, 16},   {51, 54},   {52, 55},   {53, 56},   {54, 229},  {55, 85},
    {56, 226},  {57, 44},   {58, 57},   {59, 58},   {60, 59},   {61, 60},   {62, 61},
    {63, 62},   {64, 63},   {65, 64},   {66, 65},   {67, 66},   {68, 67},   {69, 83},
    {70, 71},   {71, 95},   {72, 96},   {73, 97},   {74, 86},   {75, 92},   {76, 93},
    {77, 94},   {78, 87},   {79, 89},   {80, 90},   {81, 91},   {82, 98},   {83, 99},
    {86, 100},  {87, 68},   {88, 69},   {156, 88},  {157, 228}, {181, 84},  {183, 70},
    {184, 230}, {197, 72},  {199, 74},  {200, 82},  {201, 75},  {203, 80},  {205, 79},
    {207, 77},  {208, 81},  {209, 78},  {210, 73},  {211, 76},  {219, 227}, {220, 231},
    {221, 101},
};

struct Tables {
    std::array<std::uint8_t, scancode_count> game_key{};    // 0: no key
    std::array<std::uint16_t, game_key_count> scancode{};   // 0: no key
};

constexpr Tables makeTables() {
    Tables t;
    for (const KeyPair& pair : key_pairs) {
        t.game_key[pair.scancode] = pair.game_key;
        if (t.scancode[pair.game_key] == 0) t.scancode[pair.game_key] = pair.scancode;
    }
    return t;
}

constexpr Tables tables = makeTables();

}  // namespace

std::optional<std::uint8_t> gameKeyForScancode(int scancode) {
    if (scancode < 0 || scancode >= scancode_count) return std::nullopt;
    const std::uint8_t code = tables.game_key[static_cast<std::size_t>(scancode)];
    if (code == 0) return std::nullopt;
    return code;
}

std::optional<int> scancodeForGameKey(int game_key) {
    if (game_key < 0 || game_key >= game_key_count) return std::nullopt;
    const std::uint16_t scancode = tables.scancode[static_cast<std::size_t>(game_key)];
    if (scancode == 0) return std::nullopt;
    return scancode;
}

std::string keyNameForScancode(int scancode) {
    if (scancode <= 0 || scancode >= SDL_NUM_SCANCODES) return {};
    const SDL_Keycode key = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
    if (key == SDLK_UNKNOWN) return {};
    const char* name = SDL_GetKeyName(key);
    return name != nullptr ? std::string(name) : std::string();
}

}  // namespace platform
