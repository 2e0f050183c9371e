// What the runtime's own files share: the per-state record behind the Luau interface, the
// header every userdata carries, and small helpers over LuaJIT's interface. Included only by
// the runtime's .cpp files, together with LuaJIT's headers; engine code never sees it.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
// LuaJIT's macro of this name would rewrite the Luau declaration.
#undef luaL_typename

#include "luau/runtime/luau_api.h"

namespace luau::rt {

// Luau's type codes, which differ from LuaJIT's from LUA_TSTRING on.
enum LuauType : int {
    t_none = -1, t_nil = 0, t_boolean = 1, t_lightuserdata = 2, t_number = 3, t_vector = 4,
    t_string = 5, t_table = 6, t_function = 7, t_userdata = 8, t_thread = 9, t_buffer = 10,
};

inline constexpr int udata_tag_limit = 128;
inline constexpr int memory_categories = 256;
// Function entries and loop iterations between two calls of the interrupt callback.
inline constexpr int interrupt_budget = 1000;
// Luau's largest string. A string function refuses a longer result before building it ("resulting
// string too large"); the allocator refuses any block much larger, so that a `..` past it fails
// as out of memory rather than take 1 to 2 GB on the way.
inline constexpr std::size_t max_string_size = std::size_t(1) << 30;
inline constexpr std::size_t max_block_size = max_string_size + 4096;
[[noreturn]] void stringTooLarge(lua_State* L);

struct ThreadInfo {
    void* data = nullptr;
    std::uint8_t memcat = 0;
    bool closed = false;  // coroutine.close was called on it
};

// Every userdata starts with this header, ahead of the bytes its maker sees: LuaJIT's userdata
// has no tag, and vectors and buffers are userdata here.
enum class UdataKind : std::uint8_t { plain = 0, vector = 1, buffer = 2, dtor = 3 };
struct UdataHeader {
    std::uint8_t tag = 0;
    UdataKind kind = UdataKind::plain;
    std::uint16_t reserved = 0;
    std::uint32_t reserved2 = 0;
};
static_assert(sizeof(UdataHeader) == 8);
inline constexpr std::size_t udata_header = sizeof(UdataHeader);

struct Global {
    luau::lua_Alloc user_alloc = nullptr;
    void* user_ud = nullptr;
    luau::lua_Callbacks callbacks;
    std::array<std::size_t, memory_categories> memcat_bytes{};
    std::uint8_t current_memcat = 0;
    lua_State* main = nullptr;
    std::unordered_map<lua_State*, ThreadInfo> threads;
    lua_State* cached_thread = nullptr;
    ThreadInfo* cached_info = nullptr;
    std::array<int, udata_tag_limit> udata_metatable_ref{};  // 0: none
    std::array<luau::lua_Destructor, udata_tag_limit> udata_dtor{};
    std::array<std::string, udata_tag_limit> lightuserdata_name{};
    int vector_metatable_ref = 0;
    int buffer_metatable_ref = 0;
    int dtor_metatable_ref = 0;
    int vector_intern_ref = 0;     // weak-valued: packed components -> vector userdata
    int function_names_ref = 0;    // weak-keyed: function -> debug name
    int native_next_ref = 0;       // LuaJIT's own next
    int frozen_next_ref = 0;       // next over a read-only table
    int native_ipairs_step_ref = 0;  // LuaJIT's own step of ipairs
    int native_type_ref = 0;       // LuaJIT's own type and getmetatable, for the prelude's fast paths
    int native_getmetatable_ref = 0;
    int helpers_ref = 0;           // the front end's helpers, in the prelude's order, for luau_load
    int proxy_guard_ref = 0;       // metatable of newproxy's metatables: keeps __gc out of them
    int budget_ref = 0;            // the interrupt's budget: { units left }, called when spent
    std::uint64_t random_state = 0;  // math.random's generator
    int frozen_handlers_ref = 0;   // makers of a frozen table's Lua __index and __newindex
    int native_tostring_ref = 0;   // LuaJIT's own tostring, for the prelude's fast path of `..`
    int native_setmetatable_ref = 0;  // LuaJIT's own setmetatable, for its fast path
    int nesting_ref = 0;           // { protected calls open }, see nesting.cpp
    int thread_categories_ref = 0;  // weak-keyed: thread -> memory category, for coroutines' fast paths
    int active_category_ref = 0;    // { current_memcat }, its copy for the same fast paths
    int protected_wrappers_ref = 0; // { pcall, xpcall }: the Lua wrappers that count protected calls
    int native_wrap_ref = 0;        // LuaJIT's own coroutine.wrap
    int wrapped_threads_ref = 0;    // weak: thread -> the wrap function that resumes it
    int dead_thread_ref = 0;        // a finished thread, which a closed one's wrap function is given
    std::uintptr_t c_stack_base = 0;  // the machine's stack where the outermost call into scripts began
};
// How much of the machine's stack the scripts of one call may take: each coroutine resumed from
// inside another runs on top of it, and LuaJIT sets no bound of its own.
inline constexpr std::uintptr_t max_script_c_stack = 256 * 1024;

Global* global(lua_State* L);
ThreadInfo& threadInfo(lua_State* L);
// Allocations made from here on count for L's memory category.
void enterThread(lua_State* L);
// Allocations made from here on count for `category` (L: any thread whose stack may be used).
void setCurrentMemcat(lua_State* L, std::uint8_t category);
// Registers a thread the runtime made (new thread or coroutine, on top of parent's stack) and
// runs the userthread callback.
void adoptThread(lua_State* parent, lua_State* L);
// What the coroutines' Lua fast paths read of a thread's memory category: a resume that changes
// category goes through C. `category` -1 marks a thread no fast path may resume (closed).
void recordCategory(lua_State* L, int thread_idx, int category);

// LuaJIT-level helpers (indexes are LuaJIT's, which are the same as Luau's).
// Room for the runtime's own temporaries on top of what the caller reserved.
void reserveStack(lua_State* L, int slots);
int absIndex(lua_State* L, int idx);
UdataHeader* udataHeader(lua_State* L, int idx);  // null unless a userdata made by the runtime
int luauType(lua_State* L, int idx);
// The same for a value whose LuaJIT type is already known.
int luauTypeOf(lua_State* L, int idx, int native_type);
const char* luauTypeName(int type);
const char* typeNameOf(lua_State* L, int idx);  // luaL_typename: __type for userdata
void pushRef(lua_State* L, int ref);
int makeRef(lua_State* L);  // pops the top value

// Gives compiled code its budget (__luau_budget), ahead of the front end's helpers.
void openBudget(lua_State* L);
// A library function's loop calls the interrupt once every 1024 steps (`step` counts them),
// so that no single call runs on past the time limit.
inline void pollInterrupt(lua_State* L, unsigned step) {
    if (step % 1024 == 1023 && global(L)->callbacks.interrupt) global(L)->callbacks.interrupt(L, -1);
}
// The next budget check calls the interrupt, whatever was left of the budget.
void requestInterrupt(lua_State* L);

// Numbers as Luau prints them: shortest form that reads back to the same value.
int formatNumber(char* out, double n);  // out holds at least 48 bytes; gives the length
void pushNumberText(lua_State* L, double n);
// tostring's conversion (honours __tostring); pushes the result and returns it.
const char* toText(lua_State* L, int idx, std::size_t* len);

// Seeds math.random's generator.
void seedRandom(lua_State* L, std::uint64_t seed);
// Read-only tables.
bool isReadonly(lua_State* L, int idx);
void setReadonly(lua_State* L, int idx, bool enabled);
[[noreturn]] void readonlyError(lua_State* L);
void checkWritable(lua_State* L, int idx);  // raises the read-only error for a frozen table
// Pushes the metatable scripts see (the original one of a frozen table); false when none.
bool pushVisibleMetatable(lua_State* L, int idx);
int frozenNext(lua_State* L, int idx);  // lua_next over a frozen table
void rawGetAny(lua_State* L, int idx);  // rawget that looks through a frozen table's store
std::size_t rawLength(lua_State* L, int idx);  // lua_objlen that looks through it
int frozenIpairsStep(lua_State* L);  // ipairs' step over a frozen table
void installReadonlySupport(lua_State* L);

// Luau's messages for indexing, arithmetic, concatenation and calls on values without
// metamethods: the types LuaJIT keeps one metatable for get a hidden one (typeerrors.cpp).
void installTypeErrors(lua_State* L);
bool hasHiddenTypeMetatable(int luajit_type);
// Raises Luau's "attempt to call missing method" when the failed call (a __call handler's) was a
// method call; returns otherwise.
void missingMethodError(lua_State* L);

// Vectors and buffers.
void pushVector(lua_State* L, float x, float y, float z);
const float* toVector(lua_State* L, int idx);
unsigned char* toBuffer(lua_State* L, int idx, std::size_t* len);
void* newBuffer(lua_State* L, std::size_t size);
void installVectorSupport(lua_State* L);
void installBufferSupport(lua_State* L);

// Function debug names.
void setFunctionName(lua_State* L, int idx, const char* name);
const char* functionName(lua_State* L, int idx);  // or null; uses the stack top for a moment

[[noreturn]] void raise(lua_State* L, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Library openers (each leaves nothing on the stack).
void openBase(lua_State* L);
void openCoroutine(lua_State* L);
void openTable(lua_State* L);
void openString(lua_State* L);
void openMath(lua_State* L);
void openBit32(lua_State* L);
void openUtf8(lua_State* L);
void openBuffer(lua_State* L);
void openVector(lua_State* L);
void openOs(lua_State* L);
void openDebug(lua_State* L);
// Lua fast paths over the hot C library functions (see fastpaths.cpp); after the libraries open.
void installFastPaths(lua_State* L);
// Luau's argument errors for LuaJIT's own library functions (see argchecks.cpp); after the prelude.
void installArgumentChecks(lua_State* L);
// Luau's limit on nested protected calls (see nesting.cpp); the count open, kept across a resume
// or a call through the interface.
void installNesting(lua_State* L);
void pushNesting(lua_State* L);  // the count's table, made on first use
double openProtectedCalls(lua_State* L);
void restoreProtectedCalls(lua_State* L, double open);

// Sets the named functions into the table on top, each with its debug name.
void setFunctions(lua_State* L, const luau::luaL_Reg* functions);

}  // namespace luau::rt
