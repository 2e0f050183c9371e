#include "scripting/storage.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <random>

#include "core/file_io.h"
#include "core/wyhash.h"
#include "core/log.h"
#include "luau/runtime/lua.h"
#include "luau/runtime/lualib.h"
#include "mods/mod_sources.h"
#include "scripting/glue.h"
#include "scripting/script_host.h"
#include "scripting/script_instance.h"
#include "scripting/timed_call.h"

namespace scripting {
namespace {

constexpr std::uint8_t string_byte = 4;
constexpr char file_id[4] = {'O', 'B', 'S', 'T'};
constexpr std::uint16_t file_version = 1;

void warn(std::string_view mod, std::string_view text) {
    std::string line(mod);
    line += ": ";
    line += text;
    core::logMessage(core::LogLevel::warning, "scripts", line);
}

bool contains(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::string filePath(const ScriptStorage& storage, std::string_view relative) {
    if (storage.game_folder.empty()) return std::string(relative);
    std::string path = storage.game_folder;
    path += '/';
    path += relative;
    return path;
}

void writeStringValue(core::ByteWriter& writer, std::string_view text) {
    writer.u8(string_byte);
    writer.u32(std::uint32_t(text.size()));
    writer.text(text);
}

// A decoded value that must be a string: its bytes, or Damaged.
core::Result<std::string> decodeString(core::ByteReader& reader) {
    core::Result<PlainValue> value = decodePlainValue(reader);
    if (!value) return value.error();
    if (value->tag != PlainValue::Tag::string) return Error::Damaged;
    return std::move(value->string);
}

// The keys of the storage's indexes: the scope's letter and the mod's name (which holds no NUL),
// then for a section a NUL and its name.
std::string scopeKey(std::string_view mod, bool global) {
    std::string key(1, global ? 'g' : 's');
    key += mod;
    return key;
}

std::string sectionKey(std::string_view mod, std::string_view name, bool global) {
    std::string key = scopeKey(mod, global);
    key += '\0';
    key += name;
    return key;
}

std::uint64_t baseSize(const StorageSection& section) { return section_base_size + section.mod.size() + section.name.size(); }

// Sums every scope's size anew from its sections, after sections were emptied or dropped.
void recountScopes(ScriptStorage& storage) {
    for (auto& [key, size] : storage.scope_sizes) size = 0;
    for (const std::unique_ptr<StorageSection>& section : storage.sections)
        if (section->scope_size) *section->scope_size += section->byte_size;
}

// Drops the removed entries, keeping the order of the rest.
void compact(StorageSection& section) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < section.entries.size(); ++i) {
        if (section.entries[i].value.tag == PlainValue::Tag::nil) continue;
        if (kept != i) {
            section.entries[kept] = std::move(section.entries[i]);
            section.positions.find(section.entries[kept].key)->second = kept;
        }
        ++kept;
    }
    section.entries.resize(kept);
    section.removed = 0;
}

void markChanged(ScriptStorage& storage, std::string_view mod) {
    if (!contains(storage.changed, mod)) storage.changed.emplace_back(mod);
}

std::string_view scopeName(bool global) {
    return global ? "global" : "game";
}

// --- the section userdata

StorageSection& sectionAt(lua_State* L, int index) {
    auto* slot = static_cast<StorageSection**>(lua_touserdatatagged(L, index, int(UserdataTag::section)));
    if (!slot) raiseExpected(L, "a storage section", typeName(L, index));
    return **slot;
}

std::string_view fieldName(lua_State* L, int index) {
    std::optional<std::string_view> key = optString(L, index);
    if (!key) raiseMessage(L, {"a storage section's fields are named by strings, not ", typeName(L, index)});
    return *key;
}

ScriptStorage* keptStorage(const ScriptHost& host) {
    return host.options.environment ? host.options.environment->storage : nullptr;
}

[[noreturn]] void raiseStorageFull(lua_State* L, std::string_view api, bool global) {
    raiseMessage(L, {api, ": storage: the mod's ", scopeName(global), " sections would take more than 15728630 bytes"});
}

enum class Assignment : std::uint8_t { done, full, out_of_memory };

// Builds the value at 3 and sets it; every C++ value it made is gone before the caller raises.
Assignment assignField(lua_State* L, ScriptStorage& storage, StorageSection& section, std::string_view key) {
    core::Result<PlainValue> value = readPlainValue(L, 3);
    if (!value) return Assignment::out_of_memory;
    const StorageEntry* entry = section.find(key);
    const std::uint64_t old_size = entry ? entrySize(key, entry->value) : 0;
    const std::uint64_t new_size = value->tag == PlainValue::Tag::nil ? 0 : entrySize(key, *value);
    const std::uint64_t scope = section.scope_size ? *section.scope_size : modScopeSize(storage, section.mod, section.global);
    if (new_size > old_size && scope + (new_size - old_size) > storage_limit) {
        return Assignment::full;
    }
    if (!setSectionValue(storage, section, key, std::move(*value))) return Assignment::out_of_memory;
    return Assignment::done;
}

int sectionIndex(lua_State* L) {
    // A builtin can call the section's metamethods many times where no interrupt comes: each call
    // counts as one, so the call's time limit holds in here too.
    checkCallTime(L, -1);
    StorageSection& section = sectionAt(L, 1);
    const std::string_view key = fieldName(L, 2);
    if (const StorageEntry* entry = section.find(key)) {
        pushPlainValue(L, entry->value);
    } else {
        lua_pushnil(L);
    }
    return 1;
}

int sectionNewIndex(lua_State* L) {
    checkCallTime(L, -1);
    StorageSection& section = sectionAt(L, 1);
    const std::string_view key = fieldName(L, 2);
    const ScriptInstance& instance = callingInstance(L, "storage");
    if (!section.global && instance.kind != ScriptKind::global && instance.kind != ScriptKind::object) {
        raiseMessage(L, {scriptKindName(instance.kind), " scripts can only read a game section"});
    }
    ScriptStorage* storage = keptStorage(*instance.host);
    if (!storage) raiseMessage(L, {"storage: storage isn't kept here"});
    std::uint64_t budget = plain_value_budget;
    checkPlainValue(L, 3, "storage", 0, budget);
    switch (assignField(L, *storage, section, key)) {
    case Assignment::done: return 0;
    case Assignment::full: raiseStorageFull(L, "storage", section.global);
    case Assignment::out_of_memory: break;
    }
    raiseMessage(L, {"storage: out of memory"});
}

int sectionIter(lua_State* L) {
    checkCallTime(L, -1);
    StorageSection& section = sectionAt(L, 1);
    if (!lua_checkstack(L, 4)) raiseMessage(L, {"storage: out of memory"});
    lua_getglobal(L, "next");
    // A snapshot, so fields assigned during the loop don't change what it walks.
    lua_createtable(L, 0, int(std::min<std::size_t>(section.size(), 65535)));
    std::size_t walked = 0;
    for (const StorageEntry& entry : section.entries) {
        // A large section takes a while to copy: the call's time limit holds in here too.
        if (++walked % 1024 == 0) checkCallTimeInside(L);
        if (entry.value.tag == PlainValue::Tag::nil) continue;
        pushString(L, entry.key);
        pushPlainValue(L, entry.value);
        lua_rawset(L, -3);
    }
    lua_pushnil(L);
    return 3;
}

int sectionBinding(lua_State* L, std::string_view api, bool global) {
    checkCallTime(L, -1);
    const ScriptInstance& instance = callingInstance(L, api);
    const std::optional<std::string_view> name = optString(L, 1);
    if (!name) raiseMessage(L, {api, ": expected a section's name, got ", typeName(L, 1)});
    if (global && *name == "options") {
        raiseMessage(L, {api, ": the section '", *name, "' keeps the mod's options; read them with obrynth.options"});
    }
    ScriptStorage* storage = keptStorage(*instance.host);
    if (!storage) raiseMessage(L, {api, ": storage isn't kept here"});
    const std::string& mod = modName(*instance.host, instance.mod_index);
    StorageSection* section = existingSection(*storage, mod, *name, global);
    if (!section) {
        const std::uint64_t size = section_base_size + mod.size() + name->size();
        if (modScopeSize(*storage, mod, global) + size > storage_limit) raiseStorageFull(L, api, global);
        core::Result<StorageSection*> made = findSection(*storage, mod, *name, global);
        if (!made) raiseMessage(L, {api, ": out of memory"});
        section = *made;
    }
    pushSection(L, *section);
    return 1;
}

}  // namespace

// The longest file name the file systems the game runs on take.
constexpr std::size_t longest_file_name = 255;
constexpr std::string_view storage_extension = ".data";

// Whether the mod's name leaves room for its storage file's name.
bool storageNameFits(std::string_view mod) { return mod.size() + storage_extension.size() <= longest_file_name; }

std::string storageFileName(std::string_view mod) {
    std::string name = "storage/";
    name += mod;
    name += storage_extension;
    return name;
}

std::uint64_t entrySize(std::string_view key, const PlainValue& value) {
    return entry_base_size + key.size() + plainValueSize(value);
}

std::size_t StorageKeyHash::operator()(std::string_view key) const {
    static const std::uint64_t seed = (std::uint64_t(std::random_device{}()) << 32) ^ std::random_device{}();
    return std::size_t(core::wyhash(key, seed));
}

const StorageEntry* StorageSection::find(std::string_view key) const {
    const auto at = positions.find(key);
    return at == positions.end() ? nullptr : &entries[at->second];
}

// The lookups make their key; should that fail for want of memory, they walk the sections
// instead, as the bindings that call them can't throw.
std::uint64_t modScopeSize(const ScriptStorage& storage, std::string_view mod, bool global) {
    try {
        const auto at = storage.scope_sizes.find(scopeKey(mod, global));
        return at == storage.scope_sizes.end() ? 0 : at->second;
    } catch (const std::bad_alloc&) {
        std::uint64_t total = 0;
        for (const std::unique_ptr<StorageSection>& section : storage.sections)
            if (section->global == global && section->mod == mod) total += section->byte_size;
        return total;
    }
}

StorageSection* existingSection(const ScriptStorage& storage, std::string_view mod, std::string_view name, bool global) {
    try {
        const auto at = storage.section_index.find(sectionKey(mod, name, global));
        return at == storage.section_index.end() ? nullptr : at->second;
    } catch (const std::bad_alloc&) {
        for (const std::unique_ptr<StorageSection>& section : storage.sections)
            if (section->global == global && section->mod == mod && section->name == name) return section.get();
        return nullptr;
    }
}

core::Result<StorageSection*> findSection(ScriptStorage& storage, std::string_view mod, std::string_view name, bool global) try {
    if (StorageSection* section = existingSection(storage, mod, name, global)) return section;
    auto section = std::make_unique<StorageSection>();
    section->mod = mod;
    section->name = name;
    section->global = global;
    section->byte_size = baseSize(*section);
    // The scope's counter stays where it is as the index grows: each section keeps its address.
    section->scope_size = &storage.scope_sizes[scopeKey(mod, global)];
    storage.sections.reserve(storage.sections.size() + 1);
    const auto [at, made] = storage.section_index.emplace(sectionKey(mod, name, global), section.get());
    (void)made;
    *section->scope_size += section->byte_size;
    storage.sections.push_back(std::move(section));  // room was made: can't fail
    return at->second;
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

core::Result<void> setSectionValue(ScriptStorage& storage, StorageSection& section, std::string_view key, PlainValue value) try {
    const bool removing = value.tag == PlainValue::Tag::nil;
    const auto at = section.positions.find(key);
    StorageEntry* entry = at == section.positions.end() ? nullptr : &section.entries[at->second];
    const std::uint64_t old_size = entry ? entrySize(key, entry->value) : 0;
    const std::uint64_t new_size = removing ? 0 : entrySize(key, value);
    if (section.global) markChanged(storage, section.mod);
    if (entry && removing) {
        entry->value = PlainValue();
        section.positions.erase(at);
        ++section.removed;
        if (section.removed * 2 > section.entries.size()) compact(section);
    } else if (entry) {
        entry->value = std::move(value);
    } else if (!removing) {
        section.entries.push_back(StorageEntry{std::string(key), std::move(value)});
        try {
            section.positions.emplace(section.entries.back().key, section.entries.size() - 1);
        } catch (const std::bad_alloc&) {
            section.entries.pop_back();
            throw;
        }
    }
    section.byte_size = section.byte_size + new_size - old_size;
    if (section.scope_size) *section.scope_size = *section.scope_size + new_size - old_size;
    return {};
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

core::Result<void> readStorageSection(ScriptStorage& storage, core::ByteReader& reader, std::string_view mod, bool global) {
    core::Result<std::string> name = decodeString(reader);
    if (!name) return name.error();
    core::Result<StorageSection*> section = findSection(storage, mod, *name, global);
    if (!section) return section.error();
    // The count only bounds the loop; a wrong one runs out of data.
    core::Result<std::uint32_t> count = reader.u32();
    if (!count) return Error::Damaged;
    for (std::uint32_t i = 0; i < *count; ++i) {
        core::Result<std::string> key = decodeString(reader);
        if (!key) return key.error();
        core::Result<PlainValue> value = decodePlainValue(reader);
        if (!value) return value.error();
        if (auto set = setSectionValue(storage, **section, *key, std::move(*value)); !set) return set.error();
    }
    return {};
}

void writeStorageSection(core::ByteWriter& writer, const StorageSection& section) {
    writeStringValue(writer, section.name);
    writer.u32(std::uint32_t(section.size()));
    for (const StorageEntry& entry : section.entries) {
        if (entry.value.tag == PlainValue::Tag::nil) continue;
        writeStringValue(writer, entry.key);
        encodePlainValue(writer, entry.value);
    }
}

void emptyGameSections(ScriptStorage& storage) {
    for (const std::unique_ptr<StorageSection>& section : storage.sections) {
        if (section->global) continue;
        section->entries.clear();
        section->positions.clear();
        section->removed = 0;
        section->byte_size = baseSize(*section);
    }
    recountScopes(storage);
}

core::Result<void> readGameSections(ScriptStorage& storage, core::ByteReader& reader) {
    emptyGameSections(storage);
    core::Result<std::uint32_t> count = reader.u32();
    if (!count) return Error::Damaged;
    for (std::uint32_t i = 0; i < *count; ++i) {
        core::Result<std::string> mod = decodeString(reader);
        if (!mod) return mod.error();
        if (auto read = readStorageSection(storage, reader, *mod, false); !read) return read.error();
    }
    return {};
}

core::Result<void> readStorageFile(ScriptStorage& storage, core::ByteSpan bytes, std::string_view mod) {
    const std::size_t first_new = storage.sections.size();
    auto read = [&]() -> core::Result<void> {
        core::ByteReader reader(bytes);
        core::Result<core::ByteSpan> id = reader.bytes(sizeof file_id);
        if (!id || std::memcmp(id->data(), file_id, sizeof file_id) != 0) return Error::Damaged;
        core::Result<std::uint16_t> version = reader.u16();
        if (!version || *version != file_version) return Error::Damaged;
        core::Result<std::uint32_t> count = reader.u32();
        if (!count) return Error::Damaged;
        for (std::uint32_t i = 0; i < *count; ++i) {
            if (auto section = readStorageSection(storage, reader, mod, true); !section) return section.error();
        }
        return {};
    }();
    // Read before any script runs, the file's sections are the last ones made: a damaged file
    // leaves none of them.
    if (!read) {
        for (std::size_t i = first_new; i < storage.sections.size(); ++i) {
            const StorageSection& dropped = *storage.sections[i];
            storage.section_index.erase(sectionKey(dropped.mod, dropped.name, dropped.global));
        }
        storage.sections.resize(first_new);
        recountScopes(storage);
    }
    return read;
}

core::Result<core::Bytes> buildStorageFile(const ScriptStorage& storage, std::string_view mod) {
    core::ByteWriter writer;
    writer.bytes(core::ByteSpan(reinterpret_cast<const std::uint8_t*>(file_id), sizeof file_id));
    writer.u16(file_version);
    std::uint32_t count = 0;
    for (const std::unique_ptr<StorageSection>& section : storage.sections) count += section->global && section->mod == mod;
    writer.u32(count);
    for (const std::unique_ptr<StorageSection>& section : storage.sections) {
        if (section->global && section->mod == mod) writeStorageSection(writer, *section);
        if (writer.size() > storage_file_limit) return Error::FileTooBig;
    }
    return writer.data();
}

const PlainValue* findStorageValue(const ScriptStorage& storage, std::string_view mod, std::string_view section,
                                   std::string_view key) {
    const StorageSection* held = existingSection(storage, mod, section, true);
    const StorageEntry* entry = held ? held->find(key) : nullptr;
    return entry ? &entry->value : nullptr;
}

core::Result<void> loadModsStorage(ScriptStorage& storage, std::span<const mods::Mod> mods) {
    for (const mods::Mod& mod : mods) {
        const std::string& name = mod.name();
        if (!core::isPlainFileName(name)) {
            warn(name, "its storage isn't kept: the name can't name a file");
            continue;
        }
        if (!storageNameFits(name)) {
            warn(name, "its storage isn't kept: the name is longer than the " +
                           std::to_string(longest_file_name - storage_extension.size()) +
                           " characters a storage file's name leaves it");
            continue;
        }
        // One byte over the limit tells a file of exactly 16 MiB from a longer one.
        core::Result<core::Bytes> bytes =
            core::readWholeRegularFile(core::current_folder, filePath(storage, storageFileName(name)), storage_file_limit + 1);
        if (!bytes) {
            if (bytes.error() == Error::FileNotFound) continue;
            if (bytes.error() == Error::OutOfMemory) return Error::OutOfMemory;
            const Error error = bytes.error() == Error::StreamTooLong ? Error::FileTooBig : bytes.error();
            warn(name, std::string("its storage can't be read: ") + std::string(core::errorName(error)));
            storage.unreadable.push_back(name);
            continue;
        }
        if (core::Result<void> read = readStorageFile(storage, *bytes, name); !read) {
            if (read.error() == Error::OutOfMemory) return Error::OutOfMemory;
            warn(name, "its storage is damaged, and left out");
            storage.unreadable.push_back(name);
        }
    }
    storage.changed.clear();
    return {};
}

void saveModsStorage(ScriptStorage& storage) {
    if (!storage.ready || storage.changed.empty()) return;
    if (core::Result<void> folder = core::createFolders(core::current_folder, filePath(storage, "storage")); !folder) {
        core::logMessage(core::LogLevel::warning, "scripts",
                         std::string("the mods' storage can't be kept: ") + std::string(core::errorName(folder.error())));
        storage.changed.clear();
        return;
    }
    for (const std::string& mod : storage.changed) {
        if (!core::isPlainFileName(mod) || !storageNameFits(mod)) continue;  // warned of when the storage was read
        if (contains(storage.unreadable, mod)) {
            warn(mod, "its storage file couldn't be read, so it is kept as it was and this run's changes are lost");
            continue;
        }
        core::Result<core::Bytes> file = buildStorageFile(storage, mod);
        core::Result<void> written = file ? core::writeFileAtomically(core::current_folder, filePath(storage, storageFileName(mod)), *file)
                                          : core::Result<void>(file.error());
        if (!written) warn(mod, std::string("its storage can't be kept: ") + std::string(core::errorName(written.error())));
    }
    storage.changed.clear();
}

void registerSectionType(lua_State* L) {
    static constexpr Metamethod methods[] = {{"__index", sectionIndex}, {"__newindex", sectionNewIndex}, {"__iter", sectionIter}};
    registerUserdataType(L, UserdataTag::section, "section", methods);
}

void pushSection(lua_State* L, StorageSection& section) {
    auto* slot = static_cast<StorageSection**>(lua_newuserdatatagged(L, sizeof(StorageSection*), int(UserdataTag::section)));
    *slot = &section;
}

int storageGlobalSection(lua_State* L) {
    return sectionBinding(L, "storage.global_section", true);
}

int storageGameSection(lua_State* L) {
    return sectionBinding(L, "storage.game_section", false);
}

}  // namespace scripting
