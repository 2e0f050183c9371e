#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include <fmt/format.h>

#include "core/bytes.h"
#include "tool_test_support.h"

using namespace tool_test;
using core::Bytes;

namespace {

Bytes record(std::string_view name, const std::vector<std::pair<std::size_t, std::function<void(core::ByteWriter&)>>>& fields = {}) {
    Bytes r(352, 0);
    std::copy(name.begin(), name.end(), r.begin());
    for (const auto& [offset, write] : fields) {
        core::ByteWriter w;
        write(w);
        std::copy(w.data().begin(), w.data().end(), r.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    return r;
}

Bytes table(std::size_t count, const Bytes& each) {
    Bytes t;
    for (std::size_t i = 0; i < count; ++i) t.insert(t.end(), each.begin(), each.end());
    return t;
}

}  // namespace

TEST(StatsList, PilotsWithTiersAndSkills) {
    TempFolder dir;
    Bytes pilots = record("Hawk", {{64, [](auto& w) { w.u32(0); }}, {68, [](auto& w) { w.u32(7); }}, {72, [](auto& w) { w.u32(2); }},
                                   {76, [](auto& w) { w.u16(2); }}, {80, [](auto& w) { w.u16(9); }}});
    const Bytes second = record("Ace", {{76, [](auto& w) { w.u16(300); }}});
    pilots.insert(pilots.end(), second.begin(), second.end());
    std::filesystem::create_directories(dir.path() / "data");
    writeFile(dir.path() / "data" / "PilotStats.BIN", pilots);
    auto r = runTool({"stats", "list", dir / "data/PilotStats.BIN"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string header = fmt::format("   #  name                    {:>15}{:>15}{:>15}{:>15}{:>15}{:>15}{:>15}\n", " tier_a", " tier_b",
                                           " tier_c", " skill", " unknown_50", " unknown_54", " unknown_58");
    EXPECT_EQ(r.out, "pilotstats.bin: 2 records; the engine keeps 194\n\n" + header +
                         fmt::format("  0   {:<24} {:>14} {:>14} {:>14} {:>14} {:>14} {:>14} {:>14}\n", "Hawk", "level_0", "7", "level_2",
                                     "high", "9", "0", "0") +
                         fmt::format("  1   {:<24} {:>14} {:>14} {:>14} {:>14} {:>14} {:>14} {:>14}\n", "Ace", "level_0", "level_0",
                                     "level_0", "300", "0", "0", "0"));
}

TEST(StatsList, RecordsPastTheEnginesTable) {
    TempFolder dir;
    writeFile(dir / "missilestats.bin", table(12, record("raptor", {{64, [](auto& w) { w.f32(1.5f); }}, {68, [](auto& w) { w.f32(-2.25f); }}})));
    auto m = runTool({"stats", "list", dir / "missilestats.bin"});
    ASSERT_EQ(m.status, 0) << m.err;
    EXPECT_EQ(m.out.substr(0, m.out.find('\n')),
              "missilestats.bin: 12 records; the engine keeps 11 and reads no further, so records 11 to 11 are ignored");
    EXPECT_NE(m.out.find(" 10   raptor                            1.500         -2.250"), std::string::npos) << m.out;
    EXPECT_NE(m.out.find(" 11-  raptor"), std::string::npos);
    EXPECT_EQ(m.out.substr(m.out.size() - 41), "\n- marks a record the engine never loads\n");
    EXPECT_NE(m.out.find("    lock_range component_damage\n"), std::string::npos);

    writeFile(dir / "gunstats.bin", table(16, record(std::string(64, 'G'))));
    auto g = runTool({"stats", "list", dir / "gunstats.bin"});
    EXPECT_EQ(g.out.substr(0, g.out.find('\n')),
              "gunstats.bin: 16 records; the engine keeps 15 but reads to the end of the file, overrunning its table");
    EXPECT_EQ(g.out.find("-  "), std::string::npos);
    EXPECT_NE(g.out.find(" 15   " + std::string(64, 'G') + "          0.000"), std::string::npos);
}

TEST(StatsList, Refusals) {
    TempFolder dir;
    writeFile(dir / "stats.bin", table(1, record("x")));
    auto u = runTool({"stats", "list", dir / "stats.bin"});
    EXPECT_EQ(u.status, 1);
    EXPECT_EQ(u.err, (dir / "stats.bin") + ": not one of the stats tables\nerror: UnknownTable\n");
    writeFile(dir / "shipstats.bin", Bytes(353, 0));
    auto t = runTool({"stats", "list", dir / "shipstats.bin"});
    EXPECT_EQ(t.out, "");
    EXPECT_EQ(t.err, "error: Truncated\n");
    writeFile(dir / "pilotstats.bin", Bytes{});
    auto e = runTool({"stats", "list", dir / "pilotstats.bin"});
    EXPECT_EQ(e.out.substr(0, 51), "pilotstats.bin: 0 records; the engine keeps 194\n\n  ");
    EXPECT_EQ(std::count(e.out.begin(), e.out.end(), '\n'), 3);
    EXPECT_EQ(runTool({"stats", "list", dir / "gunstats.bin"}).err, "error: FileNotFound\n");
}

TEST(StatsList, LongTablesMarkOnlyWhatTheEngineNeverLoads) {
    TempFolder dir;
    std::filesystem::create_directories(dir.path() / "Data");
    writeFile(dir.path() / "Data" / "SHIPSTATS.BIN", table(300, record("Wasp")));
    auto s = runTool({"stats", "list", dir / "Data/SHIPSTATS.BIN"});
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.out.substr(0, s.out.find('\n')),
              "shipstats.bin: 300 records; the engine keeps 256 and reads no further, so records 256 to 299 are ignored");
    EXPECT_NE(s.out.find("\n255   Wasp "), std::string::npos);
    EXPECT_NE(s.out.find("\n256-  Wasp "), std::string::npos);
    EXPECT_NE(s.out.find("\n299-  Wasp "), std::string::npos);
    EXPECT_EQ(std::count(s.out.begin(), s.out.end(), '-'), 44 + 1);  // the marks and the trailer's own
    EXPECT_EQ(s.out.substr(s.out.size() - 41), "\n- marks a record the engine never loads\n");

    // A gun table is never marked, and an index of four digits is written whole.
    writeFile(dir.path() / "Data" / "GunStats.Bin", table(1001, record("Flak")));
    auto g = runTool({"stats", "list", dir / "Data/GunStats.Bin"});
    ASSERT_EQ(g.status, 0) << g.err;
    EXPECT_EQ(g.out.substr(0, 14), "gunstats.bin: ");
    EXPECT_NE(g.out.find("\n999   Flak "), std::string::npos);
    EXPECT_NE(g.out.find("\n1000   Flak                              0.000"), std::string::npos);
    EXPECT_EQ(g.out.find("-  Flak"), std::string::npos);
    EXPECT_EQ(g.out.find("never loads"), std::string::npos);
}

TEST(StatsList, NamesArePaddedByteForByte) {
    // Names are the game's 8-bit text, so bytes that happen to form UTF-8 still take one column each.
    TempFolder dir;
    Bytes guns = record("caf\xC3\xA9");
    const Bytes wide = record(std::string(3, '\xE2') + "\x82\xAC");  // 5 bytes, the last 3 a euro sign
    guns.insert(guns.end(), wide.begin(), wide.end());
    writeFile(dir / "gunstats.bin", guns);
    auto r = runTool({"stats", "list", dir / "gunstats.bin"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string values = fmt::format("{:>15}{:>15}{:>15}{:>15}{:>15}{:>15}\n", " 0.000", " 0.000", " 0.000", " 0.000", " 0.000", " 0.000");
    EXPECT_NE(r.out.find("\n  0   caf\xC3\xA9" + std::string(19, ' ') + values), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n  1   \xE2\xE2\xE2\x82\xAC" + std::string(19, ' ') + values), std::string::npos) << r.out;
}
