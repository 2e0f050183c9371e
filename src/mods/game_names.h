// The names the game itself has, so that the mods' report can tell a mod's additions from its
// replacements: the loose files of the game folder and its sub-folders, the members of every HOG
// archive there, and the textures of tcachehw.dat under the three picture extensions a mod may
// use. Built for one report and thrown away; trouble only makes it smaller (and is logged).
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/result.h"

namespace mods {

enum class GameNameKind : std::uint8_t { absent, game_file, texture };

class GameNameIndex {
public:
    // Adds `name` lower-cased (A-Z only); one over 260 bytes, or one present already, changes nothing.
    void add(std::string_view name, bool texture);
    GameNameKind kind(std::string_view name) const;
    std::size_t size() const { return names_.size(); }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const;
    };
    std::unordered_map<std::string, bool, Hash, std::equal_to<>> names_;  // true: a texture
};

// Gathers the names of the game in `game_folder` (its top-level mods folder aside).
// Fails only with OutOfMemory.
Result<GameNameIndex> buildGameNameIndex(const std::filesystem::path& game_folder);

// The texture cache's textures, each as <name>.ktx2, <name>.dds and <name>.png: `head` is the
// file's first bytes (its 240,012-byte table when whole). Errors: Truncated, NotACache,
// TooManyEntries.
Result<void> addCacheTextures(GameNameIndex& index, std::string_view head);

}  // namespace mods
