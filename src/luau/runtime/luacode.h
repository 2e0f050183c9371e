// Luau's compiler interface (luacode.h): Luau source to a blob that luau_load takes.
#pragma once
#include "luau/runtime/luau_api.h"

using luau::lua_CompileOptions;
using luau::luau_compile;
