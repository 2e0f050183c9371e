// Luau's core C interface on LuaJIT's: stack access, values, tables, calls and references.
// Luau's type codes and conventions are translated here; everything else is LuaJIT's.
#include <cstdio>
#include <cstring>
#include <string>

#include "luau/runtime/internal.h"

namespace luau::rt {

void reserveStack(lua_State* L, int slots) {
    if (!::lua_checkstack(L, slots)) raise(L, "stack overflow");
}

int absIndex(lua_State* L, int idx) {
    return (idx > 0 || idx <= LUA_REGISTRYINDEX) ? idx : ::lua_gettop(L) + idx + 1;
}

UdataHeader* udataHeader(lua_State* L, int idx) {
    if (::lua_type(L, idx) != LUA_TUSERDATA) return nullptr;
    if (::lua_objlen(L, idx) < udata_header) return nullptr;
    return static_cast<UdataHeader*>(::lua_touserdata(L, idx));
}

int luauTypeOf(lua_State* L, int idx, int native_type) {
    switch (native_type) {
    case LUA_TNONE: return t_none;
    case LUA_TNIL: return t_nil;
    case LUA_TBOOLEAN: return t_boolean;
    case LUA_TLIGHTUSERDATA: return t_lightuserdata;
    case LUA_TNUMBER: return t_number;
    case LUA_TSTRING: return t_string;
    case LUA_TTABLE: return t_table;
    case LUA_TFUNCTION: return t_function;
    case LUA_TTHREAD: return t_thread;
    case LUA_TUSERDATA: {
        const UdataHeader* h = udataHeader(L, idx);
        if (h && h->kind == UdataKind::vector) return t_vector;
        if (h && h->kind == UdataKind::buffer) return t_buffer;
        return t_userdata;
    }
    default: return t_userdata;
    }
}

int luauType(lua_State* L, int idx) {
    return luauTypeOf(L, idx, ::lua_type(L, idx));
}

const char* luauTypeName(int type) {
    static const char* const names[] = {"nil", "boolean", "userdata", "number", "vector", "string",
                                        "table", "function", "userdata", "thread", "buffer"};
    if (type < 0 || type > t_buffer) return "no value";
    return names[type];
}

const char* typeNameOf(lua_State* L, int idx) {
    int type = luauType(L, idx);
    if (type == t_userdata && ::lua_getmetatable(L, idx)) {
        ::lua_pushstring(L, "__type");
        rawGetAny(L, ::lua_gettop(L) - 1);
        if (::lua_type(L, -1) == LUA_TSTRING) {
            const char* name = ::lua_tostring(L, -1);  // kept alive by the metatable
            ::lua_settop(L, -3);
            return name;
        }
        ::lua_settop(L, -3);
    }
    return luauTypeName(type);
}

void pushRef(lua_State* L, int ref) {
    ::lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
}

int makeRef(lua_State* L) {
    return ::luaL_ref(L, LUA_REGISTRYINDEX);
}

void raise(lua_State* L, const char* fmt, ...) {
    char message[512];
    std::va_list args;
    va_start(args, fmt);
    std::vsnprintf(message, sizeof message, fmt, args);
    va_end(args);
    luau::luaL_where(L, 1);
    ::lua_pushstring(L, message);
    ::lua_concat(L, 2);
    ::lua_error(L);
    __builtin_unreachable();
}

void setFunctionName(lua_State* L, int idx, const char* name) {
    if (!name || !*name) return;
    reserveStack(L, 4);
    Global* g = global(L);
    idx = absIndex(L, idx);
    pushRef(L, g->function_names_ref);
    ::lua_pushvalue(L, idx);
    ::lua_pushstring(L, name);
    ::lua_rawset(L, -3);
    ::lua_settop(L, -2);
}

const char* functionName(lua_State* L, int idx) {
    reserveStack(L, 3);
    Global* g = global(L);
    idx = absIndex(L, idx);
    pushRef(L, g->function_names_ref);
    ::lua_pushvalue(L, idx);
    ::lua_rawget(L, -2);
    const char* name = ::lua_tostring(L, -1);  // kept alive by the names table while the function lives
    ::lua_settop(L, -3);
    return name;
}

namespace {

// Numbers among the top n values become Luau's text of them before LuaJIT would convert them.
void numbersToText(lua_State* L, int n) {
    int top = ::lua_gettop(L);
    for (int i = top - n + 1; i <= top; ++i) {
        if (::lua_type(L, i) == LUA_TNUMBER) {
            pushNumberText(L, ::lua_tonumber(L, i));
            ::lua_replace(L, i);
        }
    }
}

void* userdataPayload(UdataHeader* h) {
    auto* bytes = reinterpret_cast<unsigned char*>(h);
    if (h->kind == UdataKind::dtor) return bytes + udata_header + sizeof(void*);
    return bytes + udata_header;
}

int runUserdataDestructor(lua_State* L) {
    auto* h = static_cast<UdataHeader*>(::lua_touserdata(L, 1));
    if (!h || h->kind != UdataKind::dtor) return 0;
    void (*dtor)(void*) = nullptr;
    std::memcpy(&dtor, reinterpret_cast<unsigned char*>(h) + udata_header, sizeof dtor);
    if (dtor) dtor(userdataPayload(h));
    return 0;
}

}  // namespace

}  // namespace luau::rt

using namespace luau::rt;

namespace luau {

// --- stack

int lua_absindex(lua_State* L, int idx) { return absIndex(L, idx); }
int lua_gettop(lua_State* L) { return ::lua_gettop(L); }
void lua_settop(lua_State* L, int idx) { ::lua_settop(L, idx); }
void lua_pushvalue(lua_State* L, int idx) { ::lua_pushvalue(L, idx); }
void lua_remove(lua_State* L, int idx) { ::lua_remove(L, idx); }
void lua_insert(lua_State* L, int idx) { ::lua_insert(L, idx); }
void lua_replace(lua_State* L, int idx) { ::lua_replace(L, idx); }
int lua_checkstack(lua_State* L, int sz) { return ::lua_checkstack(L, sz); }
void lua_rawcheckstack(lua_State* L, int sz) { ::luaL_checkstack(L, sz, nullptr); }
void lua_xmove(lua_State* from, lua_State* to, int n) { ::lua_xmove(from, to, n); }

void lua_xpush(lua_State* from, lua_State* to, int idx) {
    ::lua_pushvalue(from, idx);
    ::lua_xmove(from, to, 1);
}

// --- access

int lua_isnumber(lua_State* L, int idx) { return ::lua_isnumber(L, idx); }
int lua_isstring(lua_State* L, int idx) { return ::lua_isstring(L, idx); }
int lua_iscfunction(lua_State* L, int idx) { return ::lua_iscfunction(L, idx); }
int lua_isLfunction(lua_State* L, int idx) { return ::lua_type(L, idx) == LUA_TFUNCTION && !::lua_iscfunction(L, idx); }

int lua_isuserdata(lua_State* L, int idx) {
    int type = luauType(L, idx);
    return type == t_userdata || type == t_lightuserdata;
}

int lua_type(lua_State* L, int idx) { return luauType(L, idx); }
const char* lua_typename(lua_State*, int tp) { return luauTypeName(tp); }

int lua_equal(lua_State* L, int idx1, int idx2) { return ::lua_equal(L, idx1, idx2); }
int lua_rawequal(lua_State* L, int idx1, int idx2) { return ::lua_rawequal(L, idx1, idx2); }
int lua_lessthan(lua_State* L, int idx1, int idx2) { return ::lua_lessthan(L, idx1, idx2); }

// LuaJIT's own reads the value once; every binding's argument goes through here.
double lua_tonumberx(lua_State* L, int idx, int* isnum) {
    return ::lua_tonumberx(L, idx, isnum);
}

int lua_tointegerx(lua_State* L, int idx, int* isnum) {
    int ok = ::lua_isnumber(L, idx);
    if (isnum) *isnum = ok;
    return ok ? int(::lua_tonumber(L, idx)) : 0;
}

unsigned lua_tounsignedx(lua_State* L, int idx, int* isnum) {
    int ok = ::lua_isnumber(L, idx);
    if (isnum) *isnum = ok;
    return ok ? unsigned(static_cast<long long>(::lua_tonumber(L, idx))) : 0u;
}

const float* lua_tovector(lua_State* L, int idx) { return toVector(L, idx); }
int lua_toboolean(lua_State* L, int idx) { return ::lua_toboolean(L, idx); }

const char* lua_tolstring(lua_State* L, int idx, std::size_t* len) {
    if (::lua_type(L, idx) == LUA_TNUMBER) {
        idx = absIndex(L, idx);
        pushNumberText(L, ::lua_tonumber(L, idx));
        ::lua_replace(L, idx);
    }
    return ::lua_tolstring(L, idx, len);
}

int lua_objlen(lua_State* L, int idx) {
    if (UdataHeader* h = udataHeader(L, idx)) {
        std::size_t size = ::lua_objlen(L, idx) - udata_header;
        if (h->kind == UdataKind::dtor) size -= sizeof(void*);
        if (h->kind == UdataKind::vector) return 0;
        return int(size);
    }
    if (::lua_type(L, idx) == LUA_TTABLE) return int(rawLength(L, idx));
    return int(::lua_objlen(L, idx));
}

lua_CFunction lua_tocfunction(lua_State* L, int idx) { return ::lua_tocfunction(L, idx); }

void* lua_tolightuserdata(lua_State* L, int idx) {
    return ::lua_type(L, idx) == LUA_TLIGHTUSERDATA ? ::lua_touserdata(L, idx) : nullptr;
}

// LuaJIT's light userdata carry no tag: every one has tag 0.
void* lua_tolightuserdatatagged(lua_State* L, int idx, int tag) {
    return tag == 0 ? lua_tolightuserdata(L, idx) : nullptr;
}

int lua_lightuserdatatag(lua_State* L, int idx) {
    return ::lua_type(L, idx) == LUA_TLIGHTUSERDATA ? 0 : -1;
}

void* lua_touserdata(lua_State* L, int idx) {
    if (::lua_type(L, idx) == LUA_TLIGHTUSERDATA) return ::lua_touserdata(L, idx);
    UdataHeader* h = udataHeader(L, idx);
    if (!h || h->kind == UdataKind::vector || h->kind == UdataKind::buffer) return nullptr;
    return userdataPayload(h);
}

void* lua_touserdatatagged(lua_State* L, int idx, int tag) {
    UdataHeader* h = udataHeader(L, idx);
    if (!h || h->kind == UdataKind::vector || h->kind == UdataKind::buffer || h->tag != tag) return nullptr;
    return userdataPayload(h);
}

int lua_userdatatag(lua_State* L, int idx) {
    UdataHeader* h = udataHeader(L, idx);
    if (!h || h->kind == UdataKind::vector || h->kind == UdataKind::buffer) return -1;
    return h->tag;
}

lua_State* lua_tothread(lua_State* L, int idx) { return ::lua_tothread(L, idx); }

void* lua_tobuffer(lua_State* L, int idx, std::size_t* len) { return toBuffer(L, idx, len); }

const void* lua_topointer(lua_State* L, int idx) { return ::lua_topointer(L, idx); }

// --- push

void lua_pushnil(lua_State* L) { ::lua_pushnil(L); }
void lua_pushnumber(lua_State* L, double n) { ::lua_pushnumber(L, n); }
void lua_pushinteger(lua_State* L, int n) { ::lua_pushnumber(L, n); }
void lua_pushunsigned(lua_State* L, unsigned n) { ::lua_pushnumber(L, n); }
void lua_pushvector(lua_State* L, float x, float y, float z) { enterThread(L); pushVector(L, x, y, z); }

void lua_pushlstring(lua_State* L, const char* s, std::size_t l) {
    enterThread(L);
    ::lua_pushlstring(L, s, l);
}

void lua_pushstring(lua_State* L, const char* s) {
    enterThread(L);
    if (s) ::lua_pushstring(L, s);
    else ::lua_pushnil(L);
}

const char* lua_pushvfstring(lua_State* L, const char* fmt, std::va_list argp) {
    enterThread(L);
    char small[512];
    std::va_list copy;
    va_copy(copy, argp);
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) n = 0;
    if (std::size_t(n) < sizeof small) {
        ::lua_pushlstring(L, small, std::size_t(n));
    } else {
        std::string text(std::size_t(n) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), fmt, argp);
        ::lua_pushlstring(L, text.data(), std::size_t(n));
    }
    return ::lua_tostring(L, -1);
}

const char* lua_pushfstringL(lua_State* L, const char* fmt, ...) {
    std::va_list args;
    va_start(args, fmt);
    const char* result = luau::lua_pushvfstring(L, fmt, args);
    va_end(args);
    return result;
}

// Continuations are not carried: a C function can't be resumed after a yield on LuaJIT.
void lua_pushcclosurek(lua_State* L, lua_CFunction fn, const char* debugname, int nup, lua_Continuation) {
    enterThread(L);
    ::lua_pushcclosure(L, fn, nup);
    setFunctionName(L, -1, debugname);
}

void lua_pushboolean(lua_State* L, int b) { ::lua_pushboolean(L, b); }
int lua_pushthread(lua_State* L) { return ::lua_pushthread(L); }

void lua_pushlightuserdatatagged(lua_State* L, void* p, int) {
    ::lua_pushlightuserdata(L, p);
}

void* lua_newuserdatatagged(lua_State* L, std::size_t sz, int tag) {
    if (tag < 0 || tag >= udata_tag_limit) luaL_errorL(L, "invalid userdata tag %d", tag);
    enterThread(L);
    auto* h = static_cast<UdataHeader*>(::lua_newuserdata(L, sz + udata_header));
    *h = UdataHeader{};
    h->tag = std::uint8_t(tag);
    Global* g = global(L);
    if (int ref = g->udata_metatable_ref[std::size_t(tag)]) {
        pushRef(L, ref);
        ::lua_setmetatable(L, -2);
    }
    return userdataPayload(h);
}

void* lua_newuserdatataggedwithmetatable(lua_State* L, std::size_t sz, int tag) {
    return lua_newuserdatatagged(L, sz, tag);
}

void* lua_newuserdatadtor(lua_State* L, std::size_t sz, void (*dtor)(void*)) {
    enterThread(L);
    auto* h = static_cast<UdataHeader*>(::lua_newuserdata(L, sz + udata_header + sizeof(void*)));
    *h = UdataHeader{};
    h->kind = UdataKind::dtor;
    std::memcpy(reinterpret_cast<unsigned char*>(h) + udata_header, &dtor, sizeof dtor);
    Global* g = global(L);
    if (!g->dtor_metatable_ref) {
        ::lua_createtable(L, 0, 1);
        ::lua_pushcfunction(L, runUserdataDestructor);
        ::lua_setfield(L, -2, "__gc");
        g->dtor_metatable_ref = makeRef(L);
    }
    pushRef(L, g->dtor_metatable_ref);
    ::lua_setmetatable(L, -2);
    return userdataPayload(h);
}

void* lua_newbuffer(lua_State* L, std::size_t sz) {
    enterThread(L);
    return newBuffer(L, sz);
}

// --- get

int lua_gettable(lua_State* L, int idx) {
    ::lua_gettable(L, idx);
    return luauType(L, -1);
}

int lua_getfield(lua_State* L, int idx, const char* k) {
    ::lua_getfield(L, idx, k);
    return luauType(L, -1);
}

int lua_rawgetfield(lua_State* L, int idx, const char* k) {
    idx = absIndex(L, idx);
    ::lua_pushstring(L, k);
    rawGetAny(L, idx);
    return luauType(L, -1);
}

int lua_rawget(lua_State* L, int idx) {
    rawGetAny(L, absIndex(L, idx));
    return luauType(L, -1);
}

int lua_rawgeti(lua_State* L, int idx, int n) {
    if (idx == LUA_REGISTRYINDEX && n <= 0) {  // LUA_REFNIL and LUA_NOREF; slot 0 is LuaJIT's free list
        ::lua_pushnil(L);
        return t_nil;
    }
    idx = absIndex(L, idx);
    ::lua_rawgeti(L, idx, n);
    // Every lua_getref comes here: the value's type is asked of LuaJIT once.
    if (const int type = ::lua_type(L, -1); type != LUA_TNIL) return luauTypeOf(L, -1, type);
    if (!isReadonly(L, idx)) return t_nil;
    ::lua_settop(L, -2);
    ::lua_pushnumber(L, n);
    rawGetAny(L, idx);
    return luauType(L, -1);
}

void lua_createtable(lua_State* L, int narr, int nrec) {
    enterThread(L);
    ::lua_createtable(L, narr, nrec);
}

void lua_setreadonly(lua_State* L, int idx, int enabled) { setReadonly(L, idx, enabled != 0); }
int lua_getreadonly(lua_State* L, int idx) { return isReadonly(L, idx); }
void lua_setsafeenv(lua_State*, int, int) {}  // no import caching to switch off on LuaJIT

int lua_getmetatable(lua_State* L, int objindex) { return pushVisibleMetatable(L, objindex); }
void lua_getfenv(lua_State* L, int idx) { ::lua_getfenv(L, idx); }

// --- set

void lua_settable(lua_State* L, int idx) {
    checkWritable(L, idx);
    ::lua_settable(L, idx);
}

void lua_setfield(lua_State* L, int idx, const char* k) {
    checkWritable(L, idx);
    ::lua_setfield(L, idx, k);
}

void lua_rawsetfield(lua_State* L, int idx, const char* k) {
    checkWritable(L, idx);
    idx = absIndex(L, idx);
    ::lua_pushstring(L, k);
    ::lua_insert(L, -2);
    ::lua_rawset(L, idx);
}

void lua_rawset(lua_State* L, int idx) {
    checkWritable(L, idx);
    ::lua_rawset(L, idx);
}

void lua_rawseti(lua_State* L, int idx, int n) {
    checkWritable(L, idx);
    ::lua_rawseti(L, idx, n);
}

int lua_setmetatable(lua_State* L, int objindex) {
    checkWritable(L, objindex);
    return ::lua_setmetatable(L, objindex);
}

int lua_setfenv(lua_State* L, int idx) { return ::lua_setfenv(L, idx); }

// --- calls

namespace {
// Marks where on the machine's stack the outermost call into scripts began, for the budget's
// check of how deep coroutines have nested (see state.cpp).
struct StackMark {
    Global* g;
    bool outermost;
    explicit StackMark(Global* global) : g(global), outermost(global->c_stack_base == 0) {
        if (outermost) g->c_stack_base = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    }
    ~StackMark() {
        if (outermost) g->c_stack_base = 0;
    }
    StackMark(const StackMark&) = delete;
    StackMark& operator=(const StackMark&) = delete;
};
}  // namespace

void lua_call(lua_State* L, int nargs, int nresults) {
    Global* g = global(L);
    StackMark mark(g);
    std::uint8_t saved = g->current_memcat;
    enterThread(L);
    ::lua_call(L, nargs, nresults);
    setCurrentMemcat(L, saved);
}

int lua_pcall(lua_State* L, int nargs, int nresults, int errfunc) {
    Global* g = global(L);
    StackMark mark(g);
    std::uint8_t saved = g->current_memcat;
    enterThread(L);
    double open = openProtectedCalls(L);
    int status = ::lua_pcall(L, nargs, nresults, errfunc);
    restoreProtectedCalls(L, open);
    setCurrentMemcat(L, saved);
    return status;
}

int lua_cpcall(lua_State* L, lua_CFunction func, void* ud) {
    Global* g = global(L);
    StackMark mark(g);
    std::uint8_t saved = g->current_memcat;
    enterThread(L);
    int status = ::lua_cpcall(L, func, ud);
    setCurrentMemcat(L, saved);
    return status;
}

int lua_yield(lua_State* L, int nresults) { return ::lua_yield(L, nresults); }

int lua_resume(lua_State* L, lua_State*, int narg) {
    Global* g = global(L);
    StackMark mark(g);
    std::uint8_t saved = g->current_memcat;
    enterThread(L);
    double open = openProtectedCalls(L);
    int status = ::lua_resume(L, narg);
    restoreProtectedCalls(L, open);
    setCurrentMemcat(L, saved);
    return status;
}

int lua_status(lua_State* L) { return ::lua_status(L); }
int lua_isyieldable(lua_State* L) { return ::lua_isyieldable(L); }

int lua_costatus(lua_State* L, lua_State* co) {
    if (co == L) return 0;  // running
    if (threadInfo(co).closed) return 3;
    int status = ::lua_status(co);
    if (status == LUA_YIELD) return 1;  // suspended
    if (status != 0) return 4;          // finished with an error
    ::lua_Debug ar;
    if (::lua_getstack(co, 0, &ar)) return 2;  // normal: it resumed another
    return ::lua_gettop(co) == 0 ? 3 : 1;
}

// --- misc

void lua_error(lua_State* L) {
    ::lua_error(L);
    __builtin_unreachable();
}

int lua_next(lua_State* L, int idx) {
    if (isReadonly(L, idx)) return frozenNext(L, absIndex(L, idx));
    return ::lua_next(L, idx);
}

void lua_concat(lua_State* L, int n) {
    enterThread(L);
    numbersToText(L, n);
    ::lua_concat(L, n);
}

void lua_setuserdatatag(lua_State* L, int idx, int tag) {
    if (tag < 0 || tag >= udata_tag_limit) luaL_errorL(L, "invalid userdata tag %d", tag);
    UdataHeader* h = udataHeader(L, idx);
    if (h && (h->kind == UdataKind::plain || h->kind == UdataKind::dtor)) h->tag = std::uint8_t(tag);
}

// Destructors by tag are kept for lua_getuserdatadtor; LuaJIT runs only the per-value ones of
// lua_newuserdatadtor.
void lua_setuserdatadtor(lua_State* L, int tag, lua_Destructor dtor) {
    if (tag >= 0 && tag < udata_tag_limit) global(L)->udata_dtor[std::size_t(tag)] = dtor;
}

lua_Destructor lua_getuserdatadtor(lua_State* L, int tag) {
    if (tag < 0 || tag >= udata_tag_limit) return nullptr;
    return global(L)->udata_dtor[std::size_t(tag)];
}

void lua_setuserdatametatable(lua_State* L, int tag) {
    Global* g = global(L);
    if (tag < 0 || tag >= udata_tag_limit) luaL_errorL(L, "invalid userdata tag %d", tag);
    if (g->udata_metatable_ref[std::size_t(tag)]) luaL_errorL(L, "the metatable of userdata tag %d is already set", tag);
    if (::lua_type(L, -1) != LUA_TTABLE) luaL_errorL(L, "a userdata metatable must be a table");
    g->udata_metatable_ref[std::size_t(tag)] = makeRef(L);
}

void lua_getuserdatametatable(lua_State* L, int tag) {
    Global* g = global(L);
    if (tag < 0 || tag >= udata_tag_limit || !g->udata_metatable_ref[std::size_t(tag)]) {
        ::lua_pushnil(L);
        return;
    }
    pushRef(L, g->udata_metatable_ref[std::size_t(tag)]);
}

void lua_setlightuserdataname(lua_State* L, int tag, const char* name) {
    if (tag >= 0 && tag < udata_tag_limit && name) global(L)->lightuserdata_name[std::size_t(tag)] = name;
}

const char* lua_getlightuserdataname(lua_State* L, int tag) {
    if (tag < 0 || tag >= udata_tag_limit) return nullptr;
    const std::string& name = global(L)->lightuserdata_name[std::size_t(tag)];
    return name.empty() ? nullptr : name.c_str();
}

void lua_cleartable(lua_State* L, int idx) {
    idx = absIndex(L, idx);
    checkWritable(L, idx);
    ::lua_pushnil(L);
    while (::lua_next(L, idx)) {
        ::lua_settop(L, -2);
        ::lua_pushvalue(L, -1);
        ::lua_pushnil(L);
        ::lua_rawset(L, idx);
    }
}

void lua_clonetable(lua_State* L, int idx) {
    idx = absIndex(L, idx);
    reserveStack(L, 8);
    enterThread(L);
    ::lua_createtable(L, int(rawLength(L, idx)), 0);
    int copy = ::lua_gettop(L);
    ::lua_pushnil(L);
    while (luau::lua_next(L, idx)) {
        ::lua_pushvalue(L, -2);
        ::lua_insert(L, -2);
        ::lua_rawset(L, copy);
    }
    if (pushVisibleMetatable(L, idx)) ::lua_setmetatable(L, copy);
}

int lua_ref(lua_State* L, int idx) {
    if (::lua_type(L, idx) == LUA_TNIL) return 0;  // LUA_REFNIL
    ::lua_pushvalue(L, idx);
    return makeRef(L);
}

void lua_unref(lua_State* L, int ref) {
    if (ref > 0) ::luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

// --- debug

int lua_stackdepth(lua_State* L) {
    ::lua_Debug ar;
    int depth = 0;
    while (::lua_getstack(L, depth, &ar)) ++depth;
    return depth;
}

int lua_getinfo(lua_State* L, int level, const char* what, lua_Debug* ar) {
    std::string options;
    if (level < 0) options += '>';
    bool want_function = false;
    for (const char* c = what; *c; ++c) {
        switch (*c) {
        case 's': options += 'S'; break;
        case 'l': options += level < 0 ? "lS" : "l"; break;
        case 'n': options += 'n'; break;
        case 'a':
        case 'u':
            if (options.find('u') == std::string::npos) options += 'u';
            break;
        case 'f': want_function = true; break;
        default: break;
        }
    }
    options += 'f';  // the function, for its debug name; popped unless asked for
    ::lua_Debug d;
    if (level < 0) {
        ::lua_pushvalue(L, level);
    } else if (!::lua_getstack(L, level, &d)) {
        return 0;
    }
    if (!::lua_getinfo(L, options.c_str(), &d)) return 0;
    const char* debug_name = functionName(L, -1);
    if (!want_function) ::lua_settop(L, -2);
    if (std::strchr(what, 's')) {
        ar->what = d.what;
        ar->source = d.source;
        std::snprintf(ar->ssbuf, sizeof ar->ssbuf, "%s", d.short_src);
        ar->short_src = ar->ssbuf;
        ar->linedefined = d.linedefined;
    }
    // A function that is not running is at the line it starts on, as Luau gives it.
    if (std::strchr(what, 'l')) ar->currentline = level < 0 ? d.linedefined : d.currentline;
    if (std::strchr(what, 'n')) ar->name = debug_name ? debug_name : d.name;
    if (std::strchr(what, 'u') || std::strchr(what, 'a')) {
        ar->nupvals = static_cast<unsigned char>(d.nups);
        ar->nparams = 0;  // LuaJIT doesn't say
        ar->isvararg = 0;
    }
    return 1;
}

}  // namespace luau
