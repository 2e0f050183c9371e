// The game-file layer: every reader asks here for a file by the game's name and gets the latest
// mod's copy, else the game's own: a member of resource.hog, or a loose file of the game folder.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "formats/hog.h"
#include "formats/mod_source.h"
#include "formats/texture_slot.h"

namespace formats {

// Held by the game run; cheap to copy. `mods` may be null: no mod replaces anything.
struct GameFiles {
    const HogArchive* hog = nullptr;
    const ModFileMap* mods = nullptr;
};

// The cap the game's data files are read with (256 MiB).
constexpr std::uint64_t game_data_cap = 268'435'456;

// The name a game file is looked up by: its first 128 bytes, a ".ut..." extension cut, then what
// follows its last backslash (one in the first byte alone does not count).
std::string gameFileLookupName(std::string_view name);
// What follows the last slash or backslash of `path`.
std::string_view baseName(std::string_view path);

// The latest mod's copy, else the resource.hog member; FileMissing (logged) when neither has it.
Result<Bytes> readGameFile(const GameFiles& files, std::string_view name);
// Whether readGameFile would find `name`; reads and logs nothing.
bool findFileByName(const GameFiles& files, std::string_view name);
// The latest mod's copy of exactly `name`; a failed read other than OutOfMemory is logged and gives nothing.
Result<std::optional<Bytes>> readModFile(const ModFileMap* mods, std::string_view name);
// The latest mod's copy of the path's base name, else the loose file in the game folder (found
// whatever its letter case) under `cap`; nothing when neither exists.
Result<std::optional<Bytes>> readGameFolderFile(const ModFileMap* mods, const std::filesystem::path& game_folder,
                                                std::string_view path, std::uint64_t cap);

// Interface screens are the rooms' business; they come back through this loader.
class InterfaceScreen {
public:
    virtual ~InterfaceScreen() = default;
};
class InterfaceScreenLoader {
public:
    virtual ~InterfaceScreenLoader() = default;
    // Takes the screen's sprite set bytes; may read other files through `mods` with readModFile.
    virtual std::unique_ptr<InterfaceScreen> loadInterfaceScreen(Bytes sprite_set, std::string_view name,
                                                                 const ModFileMap* mods) = 0;
};
// The loaded screen, or null (the empty screen) when its file can't be read (logged).
std::unique_ptr<InterfaceScreen> readInterfaceFile(const GameFiles& files, std::string_view name,
                                                   InterfaceScreenLoader& loader);

std::string joinSlashPath(std::string_view a, std::string_view b);
void formatSlashPath(std::string& out, std::string_view a, std::string_view b);
// Whether the path's file name has extension `first` (".hog", or empty for none); in mode 2
// `second` is accepted too.
bool matchExtension(std::string_view path, std::string_view first, std::string_view second, int mode);

// Textures by name, released together.
using PictureCache = std::unordered_map<std::string, std::unique_ptr<SlotTexture>>;
void freePictureCache(PictureCache& cache);

// The mods' scan leaves `mod` out for `reason`.
void logSkippingMod(std::string_view mod, std::string_view reason);

}  // namespace formats
