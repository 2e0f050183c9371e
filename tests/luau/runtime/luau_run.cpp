// luau-run: runs one .luau file in a sandboxed state with the standard library (print and
// assert included), for the conformance suite. Exits 1 with the error and its traceback when
// the script fails to compile or raises; a script that runs longer than the time limit is
// stopped through the interrupt callback.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "luau/runtime/luacode.h"
#include "luau/runtime/lualib.h"

namespace {

using Clock = std::chrono::steady_clock;
Clock::time_point deadline;

void stopRunaway(lua_State* L, int gc) {
    if (gc >= 0) return;
    if (Clock::now() > deadline) luaL_error(L, "script timed out");
}

int traceback(lua_State* L) {
    const char* message = lua_tostring(L, 1);
    luaL_traceback(L, L, message ? message : "(error is not a string)", 1);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: luau-run <file.luau>\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "luau-run: can't read %s\n", argv[1]);
        return 2;
    }
    std::string source((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

    lua_State* L = luaL_newstate();
    lua_callbacks(L)->interrupt = stopRunaway;
    luaL_openlibs(L);
    luaL_sandbox(L);
    lua_State* T = lua_newthread(L);
    luaL_sandboxthread(T);

    std::size_t size = 0;
    char* bytecode = luau_compile(source.data(), source.size(), nullptr, &size);
    std::string chunk = std::string("@") + argv[1];
    int status = luau_load(T, chunk.c_str(), bytecode, size, 0);
    std::free(bytecode);
    if (status == 0) {
        lua_pushcfunction(T, traceback, "traceback");
        lua_insert(T, -2);
        deadline = Clock::now() + std::chrono::seconds(20);
        status = lua_pcall(T, 0, 0, -2);
    }
    if (status != 0) {
        const char* message = lua_tostring(T, -1);
        std::fprintf(stderr, "%s\n", message ? message : "(error is not a string)");
    }
    lua_close(L);
    return status == 0 ? 0 : 1;
}
