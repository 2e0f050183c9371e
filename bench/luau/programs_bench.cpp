// The benchmark programs of programs/ (base64, life, matrixmult, qsort, sha256, sieve,
// tictactoe, trig, and the coroutines' cosieve and pingpong), each run through the Luau layer as the script host runs a mod's script (a
// sandboxed thread of a state opened with Luau's library, an interrupt set, LuaJIT's compiler
// on) and as the same source in a plain LuaJIT state with its compiler on. Prints each one's
// median time per round and the median ratio of rounds run in turn; the aim is 1.3 or less, and
// 1.5 or less for the two that are almost all resume and yield.
//
// The programs keep to the Luau that plain LuaJIT reads too (no compound assignment, `//` or
// `continue`), so plain LuaJIT runs the very text the layer compiles. Plain LuaJIT has no bit32:
// it gets one written over its own bit library, with bit32's unsigned results.
//
// With --side layer or --side plain, runs only that side's rounds (after the same warm-up) and
// prints each program's check value, so that a tool timing whole processes can pair the two.
//
// Usage: luau_programs_bench [--rounds N] [--dir FOLDER] [--side layer|plain] [program...]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "luau/runtime/luacode.h"
#include "luau/runtime/lualib.h"
#include "plain_luajit.h"


namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kPrograms[] = {"base64", "life", "matrixmult", "qsort", "sha256", "sieve", "tictactoe", "trig",
                                     "cosieve", "pingpong"};

// bit32 for plain LuaJIT, on its bit library (whose results are signed).
constexpr const char* kPlainBit32 = R"(
local bit = require("bit")
local band, bor, bxor, bnot, lshift, rshift, arshift, rol, ror =
    bit.band, bit.bor, bit.bxor, bit.bnot, bit.lshift, bit.rshift, bit.arshift, bit.rol, bit.ror
-- no tail calls: LuaJIT's compiler gives up a trace that makes many
bit32 = {
    band = function(a, b, c, d) local r = band(a, b or -1, c or -1, d or -1) % 4294967296 return r end,
    bor = function(a, b, c, d) local r = bor(a, b or 0, c or 0, d or 0) % 4294967296 return r end,
    bxor = function(a, b, c, d) local r = bxor(a, b or 0, c or 0, d or 0) % 4294967296 return r end,
    bnot = function(a) local r = bnot(a) % 4294967296 return r end,
    lshift = function(a, n) local r = lshift(a, n) % 4294967296 return r end,
    rshift = function(a, n) local r = rshift(a, n) % 4294967296 return r end,
    arshift = function(a, n) local r = arshift(a, n) % 4294967296 return r end,
    lrotate = function(a, n) local r = rol(a, n) % 4294967296 return r end,
    rrotate = function(a, n) local r = ror(a, n) % 4294967296 return r end,
}
)";

struct Deadline {
    Clock::time_point at;
};

// The script host's kind of interrupt: a time limit, far enough away never to fire here.
void timeLimit(lua_State* L, int gc) {
    if (gc >= 0) return;
    auto* deadline = static_cast<Deadline*>(lua_callbacks(L)->userdata);
    if (Clock::now() > deadline->at) luaL_error(L, "script timed out");
}

// Each program's chunk returns a function that does one round and returns a check value.
struct LayerRun {
    lua_State* L = nullptr;
    lua_State* thread = nullptr;
    Deadline deadline{Clock::now() + std::chrono::hours(1)};
    explicit LayerRun(const std::string& source) {
        L = luaL_newstate();
        lua_callbacks(L)->userdata = &deadline;
        lua_callbacks(L)->interrupt = timeLimit;
        luaL_openlibs(L);
        luaL_sandbox(L);
        thread = lua_newthread(L);
        luaL_sandboxthread(thread);
        std::size_t size = 0;
        char* bytecode = luau_compile(source.data(), source.size(), nullptr, &size);
        int status = luau_load(thread, "=program", bytecode, size, 0);
        std::free(bytecode);
        if (status != 0 || lua_pcall(thread, 0, 1, 0) != 0) fail(lua_tostring(thread, -1));
    }
    ~LayerRun() { lua_close(L); }
    std::string round() {
        lua_pushvalue(thread, -1);
        if (lua_pcall(thread, 0, 1, 0) != 0) fail(lua_tostring(thread, -1));
        std::string result = lua_tostring(thread, -1) ? lua_tostring(thread, -1) : "?";
        lua_pop(thread, 1);
        return result;
    }
    [[noreturn]] static void fail(const char* message) {
        std::fprintf(stderr, "layer: %s\n", message ? message : "?");
        std::exit(1);
    }
};

struct PlainRun {
    lua_State* L = nullptr;
    explicit PlainRun(const std::string& source) {
        L = lj::luaL_newstate();
        lj::luaL_openlibs(L);
        lj::luaJIT_setmode(L, 0, lj::mode_engine_on);
        if (lj::luaL_loadbuffer(L, kPlainBit32, std::strlen(kPlainBit32), "=bit32") != 0 || lj::lua_pcall(L, 0, 0, 0) != 0)
            fail();
        if (lj::luaL_loadbuffer(L, source.data(), source.size(), "=program") != 0 || lj::lua_pcall(L, 0, 1, 0) != 0) fail();
    }
    ~PlainRun() { lj::lua_close(L); }
    std::string round() {
        lj::lua_pushvalue(L, -1);
        if (lj::lua_pcall(L, 0, 1, 0) != 0) fail();
        const char* text = lj::lua_tolstring(L, -1, nullptr);
        std::string result = text ? text : "?";
        lj::lua_settop(L, -2);
        return result;
    }
    void fail() {
        const char* message = lj::lua_tolstring(L, -1, nullptr);
        std::fprintf(stderr, "plain LuaJIT: %s\n", message ? message : "?");
        std::exit(1);
    }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <typename Run>
double timeRound(Run& run, std::string& result) {
    auto start = Clock::now();
    result = run.round();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Timing {
    double layer_ms = 0, plain_ms = 0, ratio = 0;
    std::string layer_result, plain_result;
};

// The two runs take turns, round by round after two warm-up rounds each, and the ratio is the
// median of each pair's: pairing keeps it steady on a machine whose speed drifts.
Timing timeBoth(const std::string& source, int rounds) {
    LayerRun layer(source);
    PlainRun plain(source);
    Timing t;
    for (int i = 0; i < 2; ++i) {
        timeRound(layer, t.layer_result);
        timeRound(plain, t.plain_result);
    }
    std::vector<double> layer_times, plain_times, ratios;
    for (int i = 0; i < rounds; ++i) {
        layer_times.push_back(timeRound(layer, t.layer_result));
        plain_times.push_back(timeRound(plain, t.plain_result));
        ratios.push_back(layer_times.back() / plain_times.back());
    }
    t.layer_ms = median(layer_times);
    t.plain_ms = median(plain_times);
    t.ratio = median(ratios);
    return t;
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "can't read %s\n", path.c_str());
        std::exit(2);
    }
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 11;
    std::string folder = OBR_LUAU_BENCH_PROGRAMS;
    std::string side;
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) folder = argv[++i];
        else if (std::strcmp(argv[i], "--side") == 0 && i + 1 < argc) side = argv[++i];
        else names.push_back(argv[i]);
    }
    if (names.empty()) names.assign(std::begin(kPrograms), std::end(kPrograms));
    if (!side.empty()) {
        if (side != "layer" && side != "plain") {
            std::fprintf(stderr, "--side takes layer or plain\n");
            return 2;
        }
        for (const std::string& name : names) {
            std::string source = readFile(folder + "/" + name + ".luau");
            std::string result;
            if (side == "layer") {
                LayerRun run(source);
                for (int i = 0; i < rounds + 2; ++i) result = run.round();
            } else {
                PlainRun run(source);
                for (int i = 0; i < rounds + 2; ++i) result = run.round();
            }
            std::printf("%s %s\n", name.c_str(), result.c_str());
        }
        return 0;
    }

    std::printf("%-12s %12s %12s %7s\n", "program", "layer ms", "LuaJIT ms", "ratio");
    double product = 1;
    for (const std::string& name : names) {
        std::string source = readFile(folder + "/" + name + ".luau");
        Timing t = timeBoth(source, rounds);
        if (t.layer_result != t.plain_result) {
            std::fprintf(stderr, "%s: the layer gives %s, plain LuaJIT %s\n", name.c_str(), t.layer_result.c_str(),
                         t.plain_result.c_str());
            return 1;
        }
        product *= t.ratio;
        std::printf("%-12s %12.2f %12.2f %7.2f\n", name.c_str(), t.layer_ms, t.plain_ms, t.ratio);
        std::fflush(stdout);
    }
    std::printf("%-12s %12s %12s %7.2f\n", "geomean", "", "", std::pow(product, 1.0 / double(names.size())));
    return 0;
}
