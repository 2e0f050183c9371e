// luau_compile and luau_load. The "bytecode" is the front end's Lua 5.1 text behind a header of
// our own, or a zero byte and the compile error. luau_load takes only that form and gives LuaJIT
// only text: LuaJIT's own bytecode ("\x1bLJ") is never loaded, whatever its source.
#include <cstdlib>
#include <cstring>
#include <string>

#include "luau/frontend/compiler.h"
#include "luau/frontend/prelude.h"
#include "luau/runtime/internal.h"

namespace luau::rt {
namespace {

constexpr char blob_magic[] = "\x7fOBRLUAU1\n";
constexpr std::size_t blob_magic_size = sizeof blob_magic - 1;

char* copyOut(const std::string& blob, std::size_t* outsize) {
    auto* out = static_cast<char*>(std::malloc(blob.size() + 1));
    if (!out) return nullptr;
    std::memcpy(out, blob.data(), blob.size());
    out[blob.size()] = '\0';
    if (outsize) *outsize = blob.size();
    return out;
}

// The chunk name as Luau shows it: "=name" as written, "@file" as the file, else the text.
std::string chunkId(const char* chunkname) {
    if (!chunkname) return "?";
    if (chunkname[0] == '=' || chunkname[0] == '@') return chunkname + 1;
    return std::string("[string \"") + chunkname + "\"]";
}

// The compiled text inside a function whose upvalues are the front end's helpers: the outer
// chunk takes them as arguments and returns the script's chunk, so they live in no table a script
// can reach. The head is on the text's first line, which keeps every line where it was.
struct WrappedText {
    std::string head;
    const char* body;
    std::size_t body_size;
    int piece = 0;
};

const char* readWrapped(lua_State*, void* data, std::size_t* size) {
    auto* w = static_cast<WrappedText*>(data);
    static constexpr char tail[] = "\nend";
    switch (w->piece++) {
    case 0: *size = w->head.size(); return w->head.data();
    case 1: *size = w->body_size; return w->body;
    case 2: *size = sizeof tail - 1; return tail;
    default: *size = 0; return nullptr;
    }
}

}  // namespace
}  // namespace luau::rt

using namespace luau::rt;

namespace luau {

char* luau_compile(const char* source, std::size_t size, lua_CompileOptions*, std::size_t* outsize) {
    CompileOutput compiled = compileToLua(std::string_view(source ? source : "", source ? size : 0));
    std::string blob;
    if (compiled.error) {
        blob.push_back('\0');
        blob += ":" + std::to_string(compiled.error->line + 1) + ": " + compiled.error->message;
    } else {
        blob.assign(blob_magic, blob_magic_size);
        blob += compiled.lua_source;
    }
    return copyOut(blob, outsize);
}

int luau_load(lua_State* L, const char* chunkname, const char* data, std::size_t size, int env) {
    if (env != 0) env = absIndex(L, env);
    enterThread(L);
    if (size > 0 && data[0] == '\0') {
        std::string message = chunkId(chunkname) + std::string(data + 1, size - 1);
        ::lua_pushlstring(L, message.data(), message.size());
        return 1;
    }
    if (size < blob_magic_size || std::memcmp(data, blob_magic, blob_magic_size) != 0) {
        std::string message = chunkId(chunkname) + ": bytecode is not Luau's";
        ::lua_pushlstring(L, message.data(), message.size());
        return 1;
    }
    std::string_view helpers = luau::runtimeHelperNames();
    WrappedText text;
    text.head.reserve(helpers.size() * 2 + 32);
    text.head.append("local ").append(helpers).append(" = ... return function(...) ");
    text.body = data + blob_magic_size;
    text.body_size = size - blob_magic_size;
    if (::lua_loadx(L, readWrapped, &text, chunkname ? chunkname : "?", "t") != 0) return 1;
    int count = 0;
    if (int helpers = global(L)->helpers_ref) {  // none before luaL_openlibs
        pushRef(L, helpers);
        count = int(::lua_objlen(L, -1));
        for (int i = 1; i <= count; ++i) ::lua_rawgeti(L, -i, i);
        ::lua_remove(L, -(count + 1));
    }
    if (::lua_pcall(L, count, 1, 0) != 0) return 1;
    if (env != 0) {
        ::lua_pushvalue(L, env);
        ::lua_setfenv(L, -2);
    }
    return 0;
}

}  // namespace luau
