#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/bytes.h"
#include "tool_test_support.h"

using namespace tool_test;

namespace {

void chunk(core::ByteWriter& w, std::string_view id, core::ByteSpan data) {
    w.text(id);
    core::ByteWriter size(core::Endian::big);
    size.u32(static_cast<std::uint32_t>(data.size()));
    w.bytes(size.data());
    w.bytes(data);
    if (data.size() % 2) w.u8(0);
}

core::Bytes saveFile(std::string_view name, std::int32_t mission, std::string_view call_sign, core::Bytes before = {}) {
    core::ByteWriter miss;
    miss.i32(mission);
    miss.fixedString(call_sign, 32);
    miss.fill(0, 380 - 36);
    core::ByteWriter form;
    form.text("SAVE");
    std::string n(name);
    n.push_back('\0');
    chunk(form, "NAME", core::asBytes(n));
    chunk(form, "MISS", miss.data());
    core::ByteWriter file;
    file.bytes(before);
    chunk(file, "FORM", form.data());
    return file.take();
}

}  // namespace

TEST(SaveCommands, InfoOnAFileThatIsNoSavedGame) {
    TempFolder dir;
    writeFile(dir / "notes.txt", std::string_view("just some text\n"));
    writeFile(dir / "empty.IFF", std::string_view(""));
    for (const char* name : {"notes.txt", "empty.IFF"}) {
        auto r = runTool({"save", "info", dir / name});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "not a saved game: no SAVE form\n");
        EXPECT_EQ(r.err, "error: NotASavedGame\n");
    }
    writeFile(dir / "GAME1.IFF", saveFile("Before Zeruvu", 7, "Hawk"));
    EXPECT_EQ(runTool({"save", "info", dir / "none.IFF"}).err, "error: FileNotFound\n");
}

TEST(SaveCommands, ListInCaseInsensitiveOrder) {
    TempFolder dir;
    writeFile(dir / "GAME1.IFF", saveFile("Before Zeruvu", 7, "Hawk"));
    writeFile(dir / "game10.iff", saveFile("Ten", -3, std::string(32, 'C')));
    core::ByteWriter junk;
    chunk(junk, "JUNK", core::Bytes(6, 1));
    core::ByteWriter ilbm;
    core::Bytes ilbmForm = {'I', 'L', 'B', 'M', 0, 0};
    chunk(ilbm, "FORM", ilbmForm);
    core::Bytes before = junk.take();
    before.insert(before.end(), ilbm.data().begin(), ilbm.data().end());
    writeFile(dir / "game2.IFF", saveFile("Two", 2, "Ace", before));
    writeFile(dir / "broken.Iff", std::string_view("FORM\0\0\0\x02SA", 10));
    writeFile(dir / "GAME1.IFF.bak", saveFile("Backup", 1, "Hawk"));
    std::filesystem::create_directories(dir.path() / "old.iff");
    auto r = runTool({"save", "ls", dir.path().string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "broken.Iff: not a saved game\n"
                     "GAME1.IFF: Before Zeruvu, mission 7, Hawk\n"
                     "game10.iff: Ten, mission -3, " + std::string(32, 'C') + "\n"
                     "game2.IFF: Two, mission 2, Ace\n");
}

TEST(SaveCommands, ListOfAFolderWithoutSaves) {
    TempFolder dir;
    writeFile(dir / "readme.txt", std::string_view("x"));
    auto r = runTool({"save", "ls", dir.path().string()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(runTool({"save", "ls", dir / "missing"}).err, "error: FileNotFound\n");
}

namespace {

core::Bytes saveOf(const std::vector<std::pair<std::string, core::Bytes>>& chunks) {
    core::ByteWriter form;
    form.text("SAVE");
    for (const auto& [id, data] : chunks) chunk(form, id, data);
    core::ByteWriter file;
    chunk(file, "FORM", form.data());
    return file.take();
}

std::string missionLines(std::string_view rating) {
    std::string out;
    for (int m = 1; m <= 28; ++m) out += fmt::format("  {:>2}        rating {}, kills 0, pickups 0, promotion 0\n", m, rating);
    return out;
}

}  // namespace

TEST(SaveCommands, InfoOfAFormWithOnlyAName) {
    TempFolder dir;
    writeFile(dir / "a.IFF", saveOf({{"NAME", core::Bytes{'B', 'e', 'f', 'o', 'r', 'e', 0}}}));
    auto r = runTool({"save", "info", dir / "a.IFF"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string racks;
    for (int i = 0; i < 20; ++i) racks += fmt::format(" {}:vovivoru", i);
    std::string vars;
    for (int v : {16, 17, 18, 19, 20, 21, 5, 22, 23, 6, 7, 8, 11, 12, 13, 24, 25, 26, 27, 29, 30, 31, 32, 34, 36}) vars += fmt::format(" {}=0", v);
    EXPECT_EQ(r.out, "name        Before\nmission     0\ncall sign   \nrank        0\ntier        0\nkills       0\n"
                     "difficulty  easy\npilot       male\nmedals      none\nribbons     none\npickups     0\n"
                     "loadout     ship 0 (USLF_prd.SHP), racks" + racks + "\n"
                     "missions    each with a rating, kills, a pickup or a promotion\n" + missionLines("failure") +
                     "variables  " + vars + "\nunwritten   0 0 0 0 0\nversion     1\nwing        0 0 0 0 0 0\n"
                     "pool        pilot 0, dead\nmp deaths   0\nkillboard   seed 0\n");
}

TEST(SaveCommands, InfoFieldByField) {
    core::ByteWriter miss;
    miss.i32(12);
    miss.fixedString("Hawk", 32);
    miss.i32(3);
    miss.i32(1);
    miss.i32(40);
    miss.i32(2);
    for (int i = 0; i < 6; ++i) miss.i32(i == 1 || i == 5);  // medals 2 and 6
    for (int i = 0; i < 6; ++i) miss.i32(0);
    for (int i = 0; i < 28; ++i) miss.i16(i == 0 ? 4 : -1);
    miss.i16(0);                                              // reserved
    for (int i = 0; i < 27; ++i) miss.i16(i == 1 ? 3 : 0);  // kills of mission 2
    for (int i = 0; i < 28; ++i) miss.i16(0);
    miss.i16(5);
    for (int i = 0; i < 28; ++i) miss.i16(0);
    miss.i16(0);
    miss.u32(4000000000u);
    miss.i16(2);
    miss.i16(1);
    miss.i16(12);
    for (int i = 0; i < 20; ++i) miss.i16(i == 3 ? 1 : i == 12 ? 42 : -1);
    miss.i16(0);
    ASSERT_EQ(miss.size(), 380u);
    core::ByteWriter wing;
    for (int i = 0; i < 6; ++i) wing.i16(static_cast<std::int16_t>(i - 1));
    core::Bytes nested_form = {'X', 'Y'};
    core::ByteWriter hiding;
    chunk(hiding, "FORM", nested_form);
    TempFolder dir;
    writeFile(dir / "b.IFF", saveOf({{"NAME", core::Bytes(60, 'N')}, {"MISS", miss.data()}, {"VERS", core::Bytes{5, 0}},
                                     {"PILO", core::Bytes{7, 0, 9, 0}}, {"ALPH", wing.data()}}));
    auto r = runTool({"save", "info", dir / "b.IFF"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("name        " + std::string(47, 'N') + "\nmission     12\ncall sign   Hawk\nrank        3\n"), std::string::npos);
    EXPECT_NE(r.out.find("difficulty  hard\npilot       female\nmedals      2 6\nribbons     none\npickups     5\n"), std::string::npos);
    EXPECT_NE(r.out.find("loadout     ship 12, racks 3:raptor 12:42\n"), std::string::npos);
    EXPECT_NE(r.out.find("missions    each with a rating, kills, a pickup or a promotion\n"
                         "   1        rating success_bonus, kills 0, pickups 0, promotion 0\n"
                         "   2        rating none, kills 3, pickups 0, promotion 0\nvariables  "),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("version     5\nwing        -1 0 1 2 3 4\npool        pilot 7, 9\nmp deaths   2\nkillboard   seed 4000000000\n"),
              std::string::npos)
        << r.out;
    // A nested FORM chunk too short to hold its type hides the chunks after it.
    std::vector<std::pair<std::string, core::Bytes>> chunks = {{"NAME", core::Bytes{'x', 0}}, {"FORM", nested_form}, {"ALPH", wing.data()}};
    writeFile(dir / "c.IFF", saveOf(chunks));
    auto c = runTool({"save", "info", dir / "c.IFF"});
    EXPECT_NE(c.out.find("wing        0 0 0 0 0 0\n"), std::string::npos);
    EXPECT_NE(c.out.find("ship 0 (USLF_prd.SHP)"), std::string::npos);
}

TEST(SaveCommands, ACallSignThatFillsAll32BytesShowsWhole) {
    TempFolder dir;
    const std::string call_sign = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
    ASSERT_EQ(call_sign.size(), 32u);
    writeFile(dir / "GAME1.IFF", saveFile("Full", 4, call_sign));
    auto info = runTool({"save", "info", dir / "GAME1.IFF"});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("\ncall sign   " + call_sign + "\nrank "), std::string::npos) << info.out;
    auto ls = runTool({"save", "ls", dir.path().string()});
    EXPECT_EQ(ls.out, "GAME1.IFF: Full, mission 4, " + call_sign + "\n");
}
