// Mods' storage: named sections of plain values per mod. A global section lives across runs in
// the mod's file storage/<mod>.data in the game folder, read at start-up and written whole at
// shutdown for the mods whose global sections changed; a game section travels with a saved game.
// A storage file that exists but can't be read is never written over in that run.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/bytes.h"
#include "core/result.h"
#include "scripting/plain_value.h"

struct lua_State;

namespace mods {
struct Mod;
}

namespace scripting {

struct StorageEntry {
    std::string key;
    PlainValue value;
};

// Keys and names looked up by hash, seeded for the process, so that no chosen set of keys makes
// a lookup walk them all.
struct StorageKeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const;
};
template <typename T>
using StorageIndex = std::unordered_map<std::string, T, StorageKeyHash, std::equal_to<>>;

struct StorageSection {
    std::string mod;
    std::string name;
    // In insertion order; keys differ byte for byte. A removed entry stays, its value nil, until
    // the removed ones are half of them, so that removing costs no more than adding.
    std::vector<StorageEntry> entries;
    StorageIndex<std::size_t> positions;  // each kept key's place in `entries`
    std::size_t removed = 0;
    std::uint64_t byte_size = 0;
    std::uint64_t* scope_size = nullptr;  // the storage's count of the mod's scope, this included
    bool global = false;

    std::size_t size() const { return entries.size() - removed; }
    // The kept entry of `key`; null when there is none.
    const StorageEntry* find(std::string_view key) const;
};

struct ScriptStorage {
    std::string game_folder;  // the folder that holds `storage`
    bool ready = false;       // nothing is written while clear
    std::vector<std::unique_ptr<StorageSection>> sections;  // in order of creation, never removed
    StorageIndex<StorageSection*> section_index;  // by scope, mod and name (sectionKey)
    StorageIndex<std::uint64_t> scope_sizes;      // the byte size of each mod's scope (scopeKey)
    std::vector<std::string> changed;       // mods whose global sections were written, in order
    std::vector<std::string> unreadable;  // mods whose file exists but failed to read: never written
};

// The most one mod's sections of one scope may take together.
inline constexpr std::uint64_t storage_limit = 15'728'630;
inline constexpr std::uint64_t storage_file_limit = 16'777'216;
inline constexpr std::uint64_t section_base_size = 72;
inline constexpr std::uint64_t entry_base_size = 48;

// "storage/<mod>.data".
std::string storageFileName(std::string_view mod);

// The section of that scope, mod and name; null when there is none.
StorageSection* existingSection(const ScriptStorage& storage, std::string_view mod, std::string_view name, bool global);
// The section of that scope, mod and name, made empty when missing. Checks no limit.
core::Result<StorageSection*> findSection(ScriptStorage& storage, std::string_view mod, std::string_view name, bool global);
// The value of `key` in the mod's global section `section`; null when any of them is missing.
const PlainValue* findStorageValue(const ScriptStorage& storage, std::string_view mod, std::string_view section,
                                   std::string_view key);
// Sets the field (nil removes it), marking a global section's mod as changed. Checks no limit.
core::Result<void> setSectionValue(ScriptStorage& storage, StorageSection& section, std::string_view key, PlainValue value);
// What the entry of `key` counts for now, and would with `value`.
std::uint64_t entrySize(std::string_view key, const PlainValue& value);
// The byte size of all the mod's sections of one scope.
std::uint64_t modScopeSize(const ScriptStorage& storage, std::string_view mod, bool global);

// One section in its byte form, read into the mod's section of that scope; Damaged.
core::Result<void> readStorageSection(ScriptStorage& storage, core::ByteReader& reader, std::string_view mod, bool global);
void writeStorageSection(core::ByteWriter& writer, const StorageSection& section);
// Empties every game section, keeping the sections.
void emptyGameSections(ScriptStorage& storage);
// Empties every game section, then reads the game sections of a saved state; Damaged.
core::Result<void> readGameSections(ScriptStorage& storage, core::ByteReader& reader);

// The mod's global sections from a storage file's bytes. On Damaged nothing of the file stays.
core::Result<void> readStorageFile(ScriptStorage& storage, core::ByteSpan bytes, std::string_view mod);
// A storage file of the mod's global sections; FileTooBig past 16 MiB.
core::Result<core::Bytes> buildStorageFile(const ScriptStorage& storage, std::string_view mod);

// Reads every mod's storage file at start-up, warning of each that can't be read or is damaged;
// fails only with OutOfMemory.
core::Result<void> loadModsStorage(ScriptStorage& storage, std::span<const mods::Mod> mods);
// Writes the storage files of the changed mods, each whole or not at all.
void saveModsStorage(ScriptStorage& storage);

// The section userdata (tag 7) and its metamethods, for every host.
void registerSectionType(lua_State* L);
void pushSection(lua_State* L, StorageSection& section);
// The storage package's bindings.
int storageGlobalSection(lua_State* L);
int storageGameSection(lua_State* L);

}  // namespace scripting
