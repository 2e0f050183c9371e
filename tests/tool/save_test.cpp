#include <gtest/gtest.h>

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
    TempDir dir;
    writeFile(dir / "notes.txt", std::string_view("just some text\n"));
    auto r = runTool({"save", "info", dir / "notes.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "not a saved game: no SAVE form\n");
    writeFile(dir / "GAME1.IFF", saveFile("Before Zeruvu", 7, "Hawk"));
    EXPECT_EQ(runTool({"save", "info", dir / "GAME1.IFF"}).err, "error: NotBuiltYet\n");
    EXPECT_EQ(runTool({"save", "info", dir / "none.IFF"}).err, "error: FileNotFound\n");
}

TEST(SaveCommands, ListInCaseInsensitiveOrder) {
    TempDir dir;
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
    TempDir dir;
    writeFile(dir / "readme.txt", std::string_view("x"));
    auto r = runTool({"save", "ls", dir.path().string()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(runTool({"save", "ls", dir / "missing"}).err, "error: FileNotFound\n");
}
