// The Luau state on LuaJIT: the accounting allocator, threads and their data, callbacks,
// memory categories and the garbage collector's controls.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "luau/runtime/internal.h"

namespace luau::rt {

namespace {

// Every block carries its memory category ahead of LuaJIT's bytes, so that freeing it takes
// the bytes off the category that was charged, whichever thread runs then. Eight bytes keep
// LuaJIT's 8-byte alignment.
constexpr std::size_t block_header = 8;

void* accountingAlloc(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
    auto* g = static_cast<Global*>(ud);
    if (nsize > max_block_size) return nullptr;  // LuaJIT raises its memory error
    if (nsize == 0) {
        if (ptr) {
            auto* block = static_cast<unsigned char*>(ptr) - block_header;
            g->memcat_bytes[block[0]] -= osize;
            g->user_alloc(g->user_ud, block, osize + block_header, 0);
        }
        return nullptr;
    }
    if (!ptr) {
        auto* block = static_cast<unsigned char*>(g->user_alloc(g->user_ud, nullptr, 0, nsize + block_header));
        if (!block) return nullptr;
        block[0] = g->current_memcat;
        g->memcat_bytes[block[0]] += nsize;
        if (g->callbacks.onallocate && g->main) g->callbacks.onallocate(g->main, 0, nsize);
        return block + block_header;
    }
    auto* old_block = static_cast<unsigned char*>(ptr) - block_header;
    auto* block = static_cast<unsigned char*>(
        g->user_alloc(g->user_ud, old_block, osize + block_header, nsize + block_header));
    if (!block) return nullptr;
    g->memcat_bytes[block[0]] += nsize;
    g->memcat_bytes[block[0]] -= osize;
    return block + block_header;
}

void* defaultAlloc(void*, void* ptr, std::size_t, std::size_t nsize) {
    if (nsize == 0) {
        std::free(ptr);
        return nullptr;
    }
    return std::realloc(ptr, nsize);
}

// LuaJIT has no interrupt: compiled code spends a budget at every function entry and loop
// iteration and calls this (the budget table's __call) when it runs out. Called as a function,
// so the script is level 1 inside the callback, as in Luau.
int budgetSpent(lua_State* L) {
    Global* g = global(L);
    // Coroutines nested past the bound end as Luau's nested calls do; checked here, where every
    // script function's entry and loop come by, since LuaJIT's resume and wrap are not the
    // runtime's to count. Left spent, so that the next check comes at once while still too deep.
    auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (g->c_stack_base && g->c_stack_base > here && g->c_stack_base - here > max_script_c_stack)
        luau::luaL_errorL(L, "C stack overflow");
    if (g->callbacks.interrupt) g->callbacks.interrupt(L, -1);
    // Refilled after the call: an interrupt that reads lua_callbacks (for its userdata, as a
    // host's does) must not ask for itself again at the very next check.
    ::lua_pushnumber(L, interrupt_budget);
    ::lua_rawseti(L, 1, 1);
    return 0;
}

int pushBudget(lua_State* L) {
    pushRef(L, global(L)->budget_ref);
    return 1;
}

// LuaJIT's compiler is started only by opening its jit library: open it, then take the library
// away again, so that no script can reach it.
void startCompiler(lua_State* L) {
    ::lua_pushcfunction(L, ::luaopen_jit);
    ::lua_call(L, 0, 0);
    ::lua_pushnil(L);
    ::lua_setfield(L, LUA_GLOBALSINDEX, "jit");
    ::lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    if (::lua_type(L, -1) == LUA_TTABLE) {
        ::lua_pushnil(L);
        ::lua_setfield(L, -2, "jit");
    }
    ::lua_settop(L, -2);
    ::lua_getfield(L, LUA_REGISTRYINDEX, "_PRELOAD");
    if (::lua_type(L, -1) == LUA_TTABLE) {
        for (const char* name : {"jit.util", "jit.profile"}) {
            ::lua_pushnil(L);
            ::lua_setfield(L, -2, name);
        }
    }
    ::lua_settop(L, -2);
}

// The budget lives in a table of its own, kept out of the globals (which a sandbox freezes);
// compiled code fetches it once per chunk through __luau_budget (see openBudget).
void installBudget(lua_State* L) {
    Global* g = global(L);
    ::lua_createtable(L, 1, 0);
    ::lua_pushnumber(L, interrupt_budget);
    ::lua_rawseti(L, -2, 1);
    ::lua_createtable(L, 0, 1);
    ::lua_pushcfunction(L, budgetSpent);
    ::lua_setfield(L, -2, "__call");
    ::lua_setmetatable(L, -2);
    g->budget_ref = makeRef(L);
}

int panicHandler(lua_State* L) {
    Global* g = global(L);
    if (g->callbacks.panic) {
        int code = LUA_ERRRUN;
        const char* message = ::lua_tostring(L, -1);
        if (message && std::strcmp(message, "not enough memory") == 0) code = LUA_ERRMEM;
        g->callbacks.panic(L, code);
    }
    std::abort();
}

}  // namespace

Global* global(lua_State* L) {
    void* ud = nullptr;
    ::lua_getallocf(L, &ud);
    return static_cast<Global*>(ud);
}

ThreadInfo& threadInfo(lua_State* L) {
    Global* g = global(L);
    if (g->cached_thread == L) return *g->cached_info;
    ThreadInfo& info = g->threads[L];
    g->cached_thread = L;
    g->cached_info = &info;
    return info;
}

void openBudget(lua_State* L) {
    ::lua_pushcfunction(L, pushBudget);
    ::lua_setfield(L, LUA_GLOBALSINDEX, "__luau_budget");
}

void requestInterrupt(lua_State* L) {
    Global* g = global(L);
    if (g->budget_ref == 0) return;
    pushRef(L, g->budget_ref);
    ::lua_pushnumber(L, 0);
    ::lua_rawseti(L, -2, 1);
    ::lua_settop(L, -2);
}

void enterThread(lua_State* L) {
    setCurrentMemcat(L, threadInfo(L).memcat);
}

void setCurrentMemcat(lua_State* L, std::uint8_t category) {
    Global* g = global(L);
    if (g->current_memcat == category) return;
    g->current_memcat = category;
    if (!g->active_category_ref || !::lua_checkstack(L, 2)) return;
    pushRef(L, g->active_category_ref);
    ::lua_pushnumber(L, category);
    ::lua_rawseti(L, -2, 1);
    ::lua_settop(L, -2);
}

void recordCategory(lua_State* L, int thread_idx, int category) {
    Global* g = global(L);
    if (!g->thread_categories_ref || !::lua_checkstack(L, 3)) return;
    thread_idx = absIndex(L, thread_idx);
    pushRef(L, g->thread_categories_ref);
    ::lua_pushvalue(L, thread_idx);
    ::lua_pushnumber(L, category);
    ::lua_rawset(L, -3);
    ::lua_settop(L, -2);
}

void adoptThread(lua_State* parent, lua_State* L) {
    Global* g = global(L);
    // A new thread may reuse the address of a collected one: start it afresh.
    ThreadInfo& info = g->threads[L];
    info = ThreadInfo{};
    info.memcat = threadInfo(parent).memcat;
    g->cached_thread = nullptr;
    recordCategory(parent, -1, info.memcat);
    if (g->callbacks.userthread) g->callbacks.userthread(parent, L);
}

}  // namespace luau::rt

using namespace luau::rt;

namespace luau {

lua_State* lua_newstate(lua_Alloc f, void* ud) {
    auto* g = new (std::nothrow) Global();
    if (!g) return nullptr;
    g->user_alloc = f ? f : defaultAlloc;
    g->user_ud = ud;
    lua_State* L = ::lua_newstate(accountingAlloc, g);
    if (!L) {
        delete g;
        return nullptr;
    }
    g->main = L;
    g->threads[L] = ThreadInfo{};
    seedRandom(L, std::uint64_t(reinterpret_cast<std::uintptr_t>(L)));  // as Luau: each state its own sequence
    ::lua_atpanic(L, panicHandler);
    startCompiler(L);
    installBudget(L);
    installReadonlySupport(L);
    installTypeErrors(L);
    installVectorSupport(L);
    installBufferSupport(L);
    return L;
}

lua_State* luaL_newstate() {
    return lua_newstate(nullptr, nullptr);
}

void lua_close(lua_State* L) {
    Global* g = global(L);
    ::lua_close(g->main);
    delete g;
}

lua_State* lua_newthread(lua_State* L) {
    enterThread(L);
    lua_State* L1 = ::lua_newthread(L);
    adoptThread(L, L1);
    return L1;
}

lua_State* lua_mainthread(lua_State* L) {
    return global(L)->main;
}

lua_Callbacks* lua_callbacks(lua_State* L) {
    // Whoever changes the callbacks (an interrupt set to stop a script) is heard at the next check.
    requestInterrupt(L);
    return &global(L)->callbacks;
}

lua_Alloc lua_getallocf(lua_State* L, void** ud) {
    Global* g = global(L);
    if (ud) *ud = g->user_ud;
    return g->user_alloc;
}

void* lua_getthreaddata(lua_State* L) {
    return threadInfo(L).data;
}

void lua_setthreaddata(lua_State* L, void* data) {
    threadInfo(L).data = data;
}

void lua_setmemcat(lua_State* L, int category) {
    if (category < 0 || category >= memory_categories) luaL_errorL(L, "invalid memory category");
    threadInfo(L).memcat = static_cast<std::uint8_t>(category);
    enterThread(L);
    if (::lua_checkstack(L, 1)) {
        ::lua_pushthread(L);
        recordCategory(L, -1, category);
        ::lua_settop(L, -2);
    }
}

std::size_t lua_totalbytes(lua_State* L, int category) {
    Global* g = global(L);
    if (category < 0) {
        std::size_t total = 0;
        for (std::size_t bytes : g->memcat_bytes) total += bytes;
        return total;
    }
    if (category >= memory_categories) return 0;
    return g->memcat_bytes[category];
}

int lua_gc(lua_State* L, int what, int data) {
    switch (what) {
    case 0: return ::lua_gc(L, LUA_GCSTOP, 0);
    case 1: return ::lua_gc(L, LUA_GCRESTART, 0);
    case 2: return ::lua_gc(L, LUA_GCCOLLECT, 0);
    case 3: return ::lua_gc(L, LUA_GCCOUNT, 0);
    case 4: return ::lua_gc(L, LUA_GCCOUNTB, 0);
    case 5: return ::lua_gc(L, 9 /* LUA_GCISRUNNING */, 0);
    case 6: return ::lua_gc(L, LUA_GCSTEP, data);
    case 7: return ::lua_gc(L, LUA_GCSETPAUSE, data);
    case 8: return ::lua_gc(L, LUA_GCSETSTEPMUL, data);
    default: return 0;  // step size: LuaJIT has no such setting
    }
}

double lua_clock() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

}  // namespace luau
