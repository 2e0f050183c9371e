#include "scripting/mod_scripts.h"

#include <cstdlib>
#include <memory>

#include "core/log.h"
#include "formats/mod_source.h"
#include "formats/names.h"
#include "luau/runtime/lua.h"
#include "luau/runtime/luacode.h"
#include "luau/runtime/lualib.h"
#include "mods/mod_ini.h"
#include "mods/mod_sources.h"
#include "scripting/script_host.h"

namespace scripting {
namespace {

bool endsWithLuau(std::string_view file_part) {
    const std::size_t dot = file_part.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    std::string_view extension = file_part.substr(dot);
    if (extension.size() != 5) return false;
    static constexpr std::string_view luau = ".luau";
    for (std::size_t i = 0; i < 5; ++i) {
        char c = extension[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != luau[i]) return false;
    }
    return true;
}

std::string_view filePart(std::string_view name) {
    const std::size_t slash = name.find_last_of("/\\");
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

struct CheckedScript {
    const CompiledScript* script;
};

int checkScript(lua_State* L) {
    const auto* checked = static_cast<const CheckedScript*>(lua_touserdata(L, 1));
    const CompiledScript& script = *checked->script;
    if (luau_load(L, script.chunk_name.c_str(), script.bytecode.data(), script.bytecode.size(), 0) != 0) {
        std::string_view message = "a script that doesn't compile";
        if (lua_type(L, -1) == LUA_TSTRING) {
            std::size_t length = 0;
            const char* text = lua_tolstring(L, -1, &length);
            message = std::string_view(text, length);
        }
        core::logMessage(core::LogLevel::warning, "scripts", message);
    }
    return 0;
}

}  // namespace

bool isScriptFileName(std::string_view name) { return endsWithLuau(filePart(name)); }

bool carriesScriptFile(const formats::ModSource& source) {
    for (std::size_t i = 0; i < source.fileCount(); ++i) {
        const std::string& file = source.kind == formats::ModSource::Kind::folder ? source.file_names[i]
                                                                                : source.archive.entries[i].name;
        if (isScriptFileName(file)) return true;
    }
    return false;
}

const CompiledScript* ModScripts::find(std::string_view name) const {
    for (const CompiledScript& script : scripts) {
        if (script.name == name) return &script;
    }
    return nullptr;
}

std::optional<std::string> scriptNameOf(std::string_view name) {
    if (endsWithLuau(filePart(name))) name.remove_suffix(5);
    if (name.size() > script_name_limit) return std::nullopt;
    std::string result(name);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return result;
}

core::Result<ModScripts> loadModScripts(ScriptHost& host, std::uint16_t mod_index) {
    ModScripts loaded;
    if (mod_index >= host.mods.size()) return loaded;
    const mods::Mod& mod = host.mods[mod_index];
    const formats::ModSource& source = mod.source;
    for (std::size_t i = 0; i < source.fileCount(); ++i) {
        const std::string& file = source.kind == formats::ModSource::Kind::folder ? source.file_names[i]
                                                                                : source.archive.entries[i].name;
        if (!isScriptFileName(file)) continue;
        std::optional<std::string> name = scriptNameOf(file);
        if (!name) {
            core::logMessage(core::LogLevel::warning, "scripts", mod.name() + ": skipping " + file + ": the name is too long");
            continue;
        }
        auto text = formats::readSourceFile(source, file);
        if (!text) {
            if (text.error() == Error::OutOfMemory) return Error::OutOfMemory;
            core::logMessage(core::LogLevel::warning, "scripts",
                             mod.name() + ": skipping " + file + ": " + std::string(errorName(text.error())));
            continue;
        }
        if (!*text) continue;
        lua_CompileOptions options;
        options.optimizationLevel = 1;
        options.debugLevel = 1;
        std::size_t size = 0;
        std::unique_ptr<char, decltype(&std::free)> bytecode(
            luau_compile(reinterpret_cast<const char*>((*text)->data()), (*text)->size(), &options, &size), &std::free);
        if (!bytecode) return Error::OutOfMemory;
        CompiledScript script;
        script.name = std::move(*name);
        script.chunk_name = "=" + mod.name() + "/" + file;
        if (script.chunk_name.size() + 1 > 255) script.chunk_name = "=script";
        script.bytecode.assign(bytecode.get(), size);
        CompiledScript* entry = nullptr;
        for (CompiledScript& held : loaded.scripts) {
            if (held.name == script.name) entry = &held;
        }
        if (entry) {
            entry->chunk_name = std::move(script.chunk_name);
            entry->bytecode = std::move(script.bytecode);
        } else {
            loaded.scripts.push_back(std::move(script));
            entry = &loaded.scripts.back();
        }
        CheckedScript checked{entry};
        if (lua_cpcall(host.lua, checkScript, &checked) != 0) {
            core::logMessage(core::LogLevel::warning, "scripts",
                             entry->chunk_name.substr(1) + ": out of memory checking the script");
            lua_pop(host.lua, 1);
        }
    }
    return loaded;
}

const ModScripts* modScriptsOf(ScriptHost& host, std::uint16_t mod_index) {
    auto found = host.mod_scripts.find(mod_index);
    if (found != host.mod_scripts.end()) return &found->second;
    auto loaded = loadModScripts(host, mod_index);
    if (!loaded) return nullptr;
    return &host.mod_scripts.emplace(mod_index, std::move(*loaded)).first->second;
}

bool isScriptKindKey(std::string_view key) {
    for (std::string_view kind : {"Load", "Global", "Player", "Menu", "Missile", "Turret"}) {
        if (formats::equalsIgnoringAsciiCase(key, kind)) return true;
    }
    return false;
}

void checkScriptsKeys(std::span<const mods::Mod> mods, ObjectScriptsKeys objects) {
    for (const mods::Mod& mod : mods) {
        for (std::string_view key : mods::iniSectionKeys(mod.mod_ini, "Scripts")) {
            if (isScriptKindKey(key) || (objects.takes && objects.takes(objects.context, key, mod.name()))) continue;
            std::string line = mod.name();
            line += ": unknown script kind '";
            line += key;
            line += "' in [Scripts]";
            core::logMessage(core::LogLevel::warning, "scripts", line);
        }
    }
}

}  // namespace scripting
