// Throughput of the Luau front end: megabytes of source per second through lexer, parser and
// compiler to Lua 5.1, on a generated script of typical mod code.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "luau/frontend/compiler.h"
#include "luau/frontend/lexer.h"
#include "luau/frontend/parser.h"

namespace {

std::string makeScript(int functions) {
    std::string s = "--!strict\nlocal Players = require(\"obrynth.players\")\nlocal M = {}\ntype Vec = {x: number, y: number, z: number}\n";
    for (int i = 0; i < functions; ++i) {
        std::string n = std::to_string(i);
        s += "-- handler " + n + " keeps its state in a table\n"
             "export type State" + n + " = {count: number, name: string, items: {string}?}\n"
             "function M.update" + n + "(state: State" + n + ", dt: number, ...: any): (boolean, string)\n"
             "    local total, label = 0, `item {state.name} #{state.count}`\n"
             "    for index, value in state.items or {} do\n"
             "        if value == \"skip\" then continue end\n"
             "        total += #value * 2 // 3\n"
             "        state.count -= 1\n"
             "    end\n"
             "    local speed = if dt > 0.5 then dt * 1_000 else 0x10 + 0b11\n"
             "    while total > 100 do total /= 2 end\n"
             "    local v: Vec = {x = 1.5, y = -2, z = speed :: number}\n"
             "    return total > 10 and v.x < v.z, label .. [[ done]]\n"
             "end\n"
             "Players.on_update(\"" + n + "\", M.update" + n + ")\n\n";
    }
    return s;
}

// Real scripts: the conformance suite's files and the benchmark programs, about 60 KB of varied
// Luau, compiled one after another as a mod's scripts are.
const std::vector<std::string>& realScripts() {
    static const std::vector<std::string> files = [] {
        std::vector<std::string> found;
        for (const char* folder : {OBR_LUAU_CONFORMANCE_DIR, OBR_LUAU_BENCH_PROGRAMS_DIR}) {
            std::error_code ec;
            for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
                if (entry.path().extension() != ".luau") continue;
                std::ifstream in(entry.path(), std::ios::binary);
                found.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
        }
        return found;
    }();
    return files;
}

void BM_CompileRealScripts(benchmark::State& state) {
    const std::vector<std::string>& scripts = realScripts();
    if (scripts.empty()) state.SkipWithError("no scripts found");
    std::int64_t bytes = 0;
    for (const std::string& s : scripts) bytes += std::int64_t(s.size());
    for (auto _ : state) {
        for (const std::string& source : scripts) {
            luau::CompileOutput out = luau::compileToLua(source);
            if (out.error) state.SkipWithError(out.error->message.c_str());
            benchmark::DoNotOptimize(out.lua_source.data());
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * bytes);
}
BENCHMARK(BM_CompileRealScripts)->MinTime(3)->Unit(benchmark::kMillisecond);

// A mod's script of about 140 KB, and one of about 5 MB.
const std::string& script(std::int64_t size) {
    static const std::string typical = makeScript(200);
    static const std::string large = makeScript(8000);
    return size == 0 ? typical : large;
}

void BM_LexParseCompile(benchmark::State& state) {
    const std::string& source = script(state.range(0));
    for (auto _ : state) {
        luau::CompileOutput out = luau::compileToLua(source);
        if (out.error) state.SkipWithError(out.error->message.c_str());
        benchmark::DoNotOptimize(out.lua_source.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(source.size()));
}
// The large script's first runs mostly measure fresh pages; the minimum time gives the steady state.
BENCHMARK(BM_LexParseCompile)->Arg(0)->Arg(1)->MinTime(3)->Unit(benchmark::kMillisecond);

void BM_LexParse(benchmark::State& state) {
    const std::string& source = script(state.range(0));
    for (auto _ : state) {
        luau::Arena arena;
        luau::ParseResult r = luau::parseChunk(source, arena);
        if (!r.errors.empty()) state.SkipWithError(r.errors[0].message.c_str());
        benchmark::DoNotOptimize(r.root);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(source.size()));
}
BENCHMARK(BM_LexParse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Lex(benchmark::State& state) {
    const std::string& source = script(1);
    for (auto _ : state) {
        luau::Arena arena;
        luau::NameTable names(arena);
        luau::Lexer lexer(source, names);
        std::size_t count = 0;
        for (lexer.next(); lexer.current().type != luau::Lexeme::Eof; lexer.next()) ++count;
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(source.size()));
}
BENCHMARK(BM_Lex)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
