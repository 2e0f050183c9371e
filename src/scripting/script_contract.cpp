#include "scripting/script_contract.h"

#include <cstring>

#include "core/log.h"
#include "luau/runtime/lua.h"
#include "luau/runtime/lualib.h"
#include "scripting/glue.h"
#include "scripting/script_instance.h"

namespace scripting {
namespace {

constexpr std::uint8_t load = 1, global = 2, object = 4, player = 8, menu = 16;
constexpr std::uint8_t screens = player | menu;

struct HandlerEntry {
    std::string_view name;
    std::uint8_t kinds;  // bit per ScriptKind
};

constexpr std::array<HandlerEntry, engine_handler_count> handlers = {{
    {"on_init", global | object | player | menu},
    {"on_save", global | player},
    {"on_load", global | player},
    {"on_records_loaded", load},
    {"on_update", global | object},
    {"on_step", global | object},
    {"on_frame", screens},
    {"on_mission_start", global | screens},
    {"on_mission_end", global | screens},
    {"on_object_added", global},
    {"on_object_removed", global},
    {"on_added", object},
    {"on_removed", object},
    {"on_key_press", screens},
    {"on_key_release", screens},
    {"on_action", screens},
    {"on_console_command", screens},
    {"on_window_resized", screens},
    {"on_room_changed", screens},
    {"on_music_changed", screens},
    {"on_interface_override", global | object | player | menu},
    {"on_option_changed", menu},
}};

constexpr std::size_t shortest_handler = 7, longest_handler = 21;

// The handlers' codes ordered by name length, and where each length begins, so a name is only
// compared with names of its own length.
struct ByLength {
    std::array<std::uint8_t, engine_handler_count> codes{};
    std::array<std::uint8_t, longest_handler + 2> first{};
};

constexpr ByLength byLength() {
    ByLength table;
    std::size_t next = 0;
    for (std::size_t length = 0; length <= longest_handler + 1; ++length) {
        table.first[length] = std::uint8_t(next);
        for (std::size_t code = 0; code < engine_handler_count; ++code) {
            if (length <= longest_handler && handlers[code].name.size() == length) table.codes[next++] = std::uint8_t(code);
        }
    }
    return table;
}

constexpr ByLength handlers_by_length = byLength();

enum class TopKey : std::uint8_t { interface, event_handlers, interface_name, engine_handlers };

std::optional<TopKey> topKeyNamed(std::string_view name) {
    switch (name.size()) {
    case 9:
        if (name == "interface") return TopKey::interface;
        break;
    case 14:
        if (name == "event_handlers") return TopKey::event_handlers;
        if (name == "interface_name") return TopKey::interface_name;
        break;
    case 15:
        if (name == "engine_handlers") return TopKey::engine_handlers;
        break;
    default: break;
    }
    return std::nullopt;
}

std::string_view typeAt(lua_State* L, int index) {
    return luaL_typename(L, index);
}

std::string_view stringAt(lua_State* L, int index) {
    std::size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return {text, length};
}

// The check of one returned value; the first problem ends it with its warning.
class ContractCheck {
public:
    ContractCheck(ScriptInstance& instance, std::string_view script_name)
        : instance_(instance), L_(instance.thread), script_(script_name) {}

    std::optional<ScriptContract> run(int value_ref) {
        const int height = lua_gettop(L_);
        if (!lua_checkstack(L_, 10)) return refuse(height, {": ", script_, ": out of memory"});
        lua_rawgeti(L_, LUA_REGISTRYINDEX, value_ref);
        const int value = lua_gettop(L_);
        if (lua_isnil(L_, value) || (lua_type(L_, value) == LUA_TBOOLEAN && lua_toboolean(L_, value))) {
            lua_settop(L_, height);
            return contract_;
        }
        if (lua_type(L_, value) != LUA_TTABLE) {
            return refuse(height, {": ", script_, " must return a table or nothing, not a ", typeAt(L_, value)});
        }
        bool has_interface = false, has_name = false;
        lua_pushnil(L_);
        while (lua_next(L_, value)) {
            if (lua_type(L_, -2) != LUA_TSTRING) return refuseKeyType(height, -2);
            const std::string_view key = stringAt(L_, -2);
            const std::optional<TopKey> top = topKeyNamed(key);
            if (!top || (instance_.kind == ScriptKind::load && *top != TopKey::engine_handlers)) {
                return refuse(height, {": ", script_, " returned '", key, "', which ", scriptKindName(instance_.kind),
                                       " scripts can't use"});
            }
            bool passed = false;
            switch (*top) {
            case TopKey::engine_handlers: passed = takeEngineHandlers(height, key); break;
            case TopKey::event_handlers: passed = takeEventHandlers(height, key); break;
            case TopKey::interface_name: passed = takeInterfaceName(height); has_name = passed; break;
            case TopKey::interface: passed = takeInterface(height, key); has_interface = passed; break;
            }
            if (!passed) return std::nullopt;
            lua_pop(L_, 1);
        }
        if (has_interface != has_name) {
            return refuse(height, {": ", script_, ": an interface needs both interface_name and interface"});
        }
        lua_settop(L_, height);
        return contract_;
    }

private:
    std::nullopt_t refuse(int height, std::initializer_list<std::string_view> pieces) {
        releaseContract(*instance_.host, contract_);
        std::string line(modName(*instance_.host, instance_.mod_index));
        for (std::string_view piece : pieces) line.append(piece);
        core::logMessage(core::LogLevel::warning, "scripts", line);
        lua_settop(L_, height);
        return std::nullopt;
    }

    std::nullopt_t refuseKeyType(int height, int key) {
        return refuse(height, {": ", script_, " returned a table with a ", typeAt(L_, key), " key; keys must be names"});
    }

    bool refuseNotTable(int height, std::string_view key) {
        refuse(height, {": ", script_, ": ", key, " must be a table, not a ", typeAt(L_, -1)});
        return false;
    }

    // The value of `engine_handlers` on top.
    bool takeEngineHandlers(int height, std::string_view key) {
        if (lua_type(L_, -1) != LUA_TTABLE) return refuseNotTable(height, key);
        const int table = lua_gettop(L_);
        lua_pushnil(L_);
        while (lua_next(L_, table)) {
            if (lua_type(L_, -2) != LUA_TSTRING) return (refuseKeyType(height, -2), false);
            const std::string_view name = stringAt(L_, -2);
            const std::optional<EngineHandler> handler = engineHandlerNamed(name);
            if (!handler || !engineHandlerAllowed(*handler, instance_.kind)) {
                refuse(height, {": ", script_, ": ", scriptKindName(instance_.kind), " scripts can't use the engine handler '",
                                name, "'"});
                return false;
            }
            if (lua_type(L_, -1) != LUA_TFUNCTION) {
                refuse(height, {": ", script_, ": the engine handler ", name, " must be a function"});
                return false;
            }
            OptionalRef& slot = contract_.engine_handlers[std::size_t(*handler)];
            slot.ref = lua_ref(L_, -1);
            slot.valid = true;
            lua_pop(L_, 1);
        }
        return true;
    }

    bool takeEventHandlers(int height, std::string_view key) {
        if (lua_type(L_, -1) != LUA_TTABLE) return refuseNotTable(height, key);
        const int table = lua_gettop(L_);
        lua_createtable(L_, 0, 0);
        const int copy = lua_gettop(L_);
        lua_pushnil(L_);
        while (lua_next(L_, table)) {
            if (lua_type(L_, -2) != LUA_TSTRING) return (refuseKeyType(height, -2), false);
            const std::string_view name = stringAt(L_, -2);
            if (name.size() > event_name_limit || lua_type(L_, -1) != LUA_TFUNCTION) {
                refuse(height, {": ", script_, ": the event handler '", name,
                                "' must be a function, with a name of at most 64 bytes"});
                return false;
            }
            lua_pushvalue(L_, -2);
            lua_insert(L_, -2);
            lua_rawset(L_, copy);
        }
        contract_.event_handlers.ref = lua_ref(L_, copy);
        contract_.event_handlers.valid = true;
        lua_pop(L_, 1);
        return true;
    }

    bool takeInterfaceName(int height) {
        if (lua_type(L_, -1) != LUA_TSTRING) {
            refuse(height, {": ", script_, ": interface_name must be a name of at most 64 bytes, not ", typeAt(L_, -1)});
            return false;
        }
        const std::string_view name = stringAt(L_, -1);
        if (name.size() > interface_name_limit) {
            refuse(height, {": ", script_, ": interface_name must be a name of at most 64 bytes, not ", name});
            return false;
        }
        std::memcpy(contract_.interface_name.data(), name.data(), name.size());
        contract_.interface_name[name.size()] = '\0';
        contract_.interface_name_length = std::uint8_t(name.size());
        return true;
    }

    bool takeInterface(int height, std::string_view key) {
        if (lua_type(L_, -1) != LUA_TTABLE) return refuseNotTable(height, key);
        lua_clonetable(L_, -1);
        lua_setreadonly(L_, -1, 1);
        contract_.interface.ref = lua_ref(L_, -1);
        contract_.interface.valid = true;
        lua_pop(L_, 1);
        return true;
    }

    ScriptInstance& instance_;
    lua_State* L_;
    std::string_view script_;
    ScriptContract contract_;
};

void logHandlerDropped(const EngineHandlers& entry, EngineHandler handler, std::string_view why) {
    const ScriptInstance& instance = *entry.instance;
    std::string line(modName(*instance.host, instance.mod_index));
    line += ": ";
    line += entry.script_name;
    line += ": ";
    line += engineHandlerName(handler);
    line += why;
    core::logMessage(core::LogLevel::warning, "scripts", line);
}

}  // namespace

std::string_view engineHandlerName(EngineHandler handler) {
    return handlers[std::size_t(handler)].name;
}

std::optional<EngineHandler> engineHandlerNamed(std::string_view name) {
    if (name.size() < shortest_handler || name.size() > longest_handler) return std::nullopt;
    for (std::size_t i = handlers_by_length.first[name.size()]; i < handlers_by_length.first[name.size() + 1]; ++i) {
        const std::uint8_t code = handlers_by_length.codes[i];
        if (handlers[code].name == name) return EngineHandler(code);
    }
    return std::nullopt;
}

bool engineHandlerAllowed(EngineHandler handler, ScriptKind kind) {
    return (handlers[std::size_t(handler)].kinds >> unsigned(kind)) & 1;
}

std::optional<ScriptContract> installScriptContract(ScriptInstance& instance, std::string_view script_name, int value_ref) {
    return ContractCheck(instance, script_name).run(value_ref);
}

void releaseContract(ScriptHost& host, ScriptContract& contract) {
    for (OptionalRef& handler : contract.engine_handlers) {
        if (handler.valid) lua_unref(host.lua, handler.ref);
    }
    if (contract.event_handlers.valid) lua_unref(host.lua, contract.event_handlers.ref);
    if (contract.interface.valid) lua_unref(host.lua, contract.interface.ref);
    contract = ScriptContract{};
}

HandlerFate applyHandlerOutcome(EngineHandlers& entry, EngineHandler handler, int called_ref, CallOutcome outcome) {
    std::uint8_t& count = entry.timeouts_in_a_row[std::size_t(handler)];
    const CallOutcome kind = CallOutcome(std::uint8_t(outcome) & 7);
    const bool stopped = entry.instance->stopped & 1;
    std::string_view why;
    if (kind == CallOutcome::failed || stopped) {
        why = " failed, and isn't called again";
    } else if (kind == CallOutcome::timed_out) {
        if (count < 255) ++count;
        if (count < 3) return HandlerFate::kept;
        why = " ran out of time 3 times in a row, and isn't called again";
    } else {
        count = 0;
        return HandlerFate::kept;
    }
    OptionalRef& slot = entry.contract.engine_handlers[std::size_t(handler)];
    if (slot.valid && slot.ref == called_ref) {
        logHandlerDropped(entry, handler, why);
        lua_unref(entry.instance->host->lua, slot.ref);
        slot = {};
    }
    return HandlerFate::dropped;
}

}  // namespace scripting
