// The pilots' profile, profile.bin in the game folder: 208 bytes that keep the player's call sign
// from one run to the next and mirror the career's progress in the game's own layout (mission,
// rank, tier, kills, medals, ribbons, each mission's rating and kills; all little-endian). Only the
// call sign is ever read back. A save writes only when the bytes differ from what the file is known
// to hold, and writes the file whole or not at all.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/language.h"

namespace formats {
class Folder;
}

namespace engine {

inline constexpr std::size_t profile_size = 208;
inline constexpr std::size_t call_sign_max = 31;  // bytes, before the terminating zero
inline constexpr std::size_t profile_call_sign_offset = 4;
inline constexpr std::size_t profile_ratings_offset = 96;  // 28 signed 16-bit ratings
inline constexpr std::size_t profile_rating_count = 28;

using ProfileImage = std::array<std::uint8_t, profile_size>;

// A pilot's name as the front end holds it: a length of 0 to 31 and the bytes.
struct PilotName {
    std::uint64_t length = 0;
    std::array<char, call_sign_max> bytes{};
    std::string_view text() const { return {bytes.data(), static_cast<std::size_t>(length)}; }
};

struct PilotProfile {
    const formats::Folder* folder = nullptr;  // the game folder
    std::string_view default_call_sign;       // into the language strings; not owned
    ProfileImage image{};                     // the file's content as the game last set it
    ProfileImage stored{};                    // what the file is known to hold, when stored_valid
    bool stored_valid = false;
    // The file is there but couldn't be read: it is never written this run, so the player's file
    // isn't lost to a fresh one; the profile serves from memory.
    bool unreadable = false;
};

// The default call sign: text 191 of LANGUAGE.DLL's own strings (the first `game_strings` of the
// table; the mods' names come after them), or the empty text when the game has 190 or fewer.
std::string_view defaultCallSign(const formats::LanguageStrings& strings, std::size_t game_strings);

// A fresh profile: all zero but the call sign (cut to 31 bytes) and every rating -1.
ProfileImage freshProfileImage(std::string_view call_sign);

// The call sign in `image`: its bytes up to the first zero among the first 31, or all 31.
std::string_view profileCallSign(const ProfileImage& image);

// Sets the call sign: at most 31 bytes, then a zero byte; the bytes after it keep what they held.
void setProfileCallSign(PilotProfile& profile, std::string_view call_sign);

// Reads profile.bin (found whatever its letter case, at most 208 bytes) into the image and hands
// its call sign to `name`. A missing file gets a fresh profile, which is saved, and leaves `name`
// as it was. A file that can't be read is warned of ("can't read profile.bin: <error>"); a fresh
// profile then serves in memory, its call sign goes to `name`, and the file is left alone.
void loadProfile(PilotProfile& profile, PilotName& name);

// Writes the image to profile.bin when it differs from what the file is known to hold; a failure
// is warned of ("the pilot's profile can't be saved to profile.bin: <error>") and the next save
// tries again.
void saveProfile(PilotProfile& profile);

}  // namespace engine
