#include "luau/frontend/compiler.h"

namespace luau {

// Placeholder until the front end lands: the source is taken as Lua 5.1 as it stands.
CompileOutput compileToLua(std::string_view source) {
    return CompileOutput{std::string(source), std::nullopt};
}

}  // namespace luau
