#include <gtest/gtest.h>

#include <filesystem>

#include "core/bytes.h"
#include "disc_builder.h"
#include "tool/varn_archive.h"
#include "tool_test_support.h"

using namespace tool_test;
using core::Bytes;

namespace {

constexpr std::uint32_t load_address = 0x80010000;

// A PS-X EXE whose text holds `names` and, at offset 0x100, a run of pointers to them.
Bytes executable(const std::vector<std::string>& names) {
    Bytes text(0x100, 0);
    std::vector<std::uint32_t> at;
    text.resize(0x400, 0);
    std::size_t pos = 0x200;
    for (const std::string& n : names) {
        at.push_back(load_address + static_cast<std::uint32_t>(pos));
        for (char c : n) text[pos++] = static_cast<std::uint8_t>(c);
        ++pos;
    }
    for (std::size_t i = 0; i < at.size(); ++i) {
        for (int k = 0; k < 4; ++k) text[0x100 + 4 * i + k] = static_cast<std::uint8_t>(at[i] >> (8 * k));
    }
    Bytes b(2048 + text.size(), 0);
    const std::string_view magic = "PS-X EXE";
    for (std::size_t i = 0; i < magic.size(); ++i) b[i] = static_cast<std::uint8_t>(magic[i]);
    for (int k = 0; k < 4; ++k) {
        b[24 + k] = static_cast<std::uint8_t>(load_address >> (8 * k));
        b[28 + k] = static_cast<std::uint8_t>(text.size() >> (8 * k));
    }
    for (std::size_t i = 0; i < text.size(); ++i) b[2048 + i] = text[i];
    return b;
}

struct SlotSpec {
    Bytes data;
    bool streamed = false;
};

// VARNGAME.RES with a table of `table_blocks` blocks and each slot's data on whole blocks after it.
Bytes archive(const std::vector<SlotSpec>& slots, std::uint32_t table_blocks = 1) {
    Bytes table(std::size_t{table_blocks} * 2048, 0);
    Bytes data;
    std::uint32_t block = table_blocks;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const std::uint32_t length = static_cast<std::uint32_t>(slots[i].data.size());
        for (int k = 0; k < 4; ++k) {
            table[i * 8 + k] = static_cast<std::uint8_t>(block >> (8 * k));
            table[i * 8 + 4 + k] = static_cast<std::uint8_t>(length >> (8 * k));
        }
        Bytes d = slots[i].data;
        d.resize((d.size() + 2047) / 2048 * 2048, 0);
        data.insert(data.end(), d.begin(), d.end());
        block += static_cast<std::uint32_t>(d.size() / 2048);
    }
    // The table's length in blocks is the first slot's first block.
    if (slots.empty()) table[0] = static_cast<std::uint8_t>(table_blocks);
    table.insert(table.end(), data.begin(), data.end());
    return table;
}

struct VarnDisc {
    std::string cnf = "BOOT = cdrom:\\MAIN.EXE;1\r\nTCB = 4\r\n";
    std::vector<std::string> names;
    std::vector<SlotSpec> slots;
    std::uint32_t table_blocks = 1;
};

// A raw Mode 2 image, with the sectors of streamed slots made Form 2.
Bytes image(const VarnDisc& v, bool raw = true) {
    DiscNode root{"", true, {}, {}};
    root.children.push_back({"SYSTEM.CNF;1", false, Bytes(v.cnf.begin(), v.cnf.end()), {}});
    root.children.push_back({"MAIN.EXE;1", false, executable(v.names), {}});
    const Bytes res = archive(v.slots, v.table_blocks);
    root.children.push_back({"VARNGAME.RES;1", false, res, {}});
    BuiltDisc disc = buildIso(root);
    // The archive's first block: the first block holding its table.
    std::size_t first = 0;
    while (!std::equal(res.begin(), res.begin() + 2048, disc.blocks[first].begin())) ++first;
    std::size_t block = first + v.table_blocks;
    for (const SlotSpec& s : v.slots) {
        const std::size_t n = (s.data.size() + 2047) / 2048;
        for (std::size_t i = 0; i < n; ++i) disc.form2[block + i] = s.streamed;
        block += n;
    }
    return raw ? rawImage(disc) : cookedImage(disc);
}

}  // namespace

TEST(VarnArchive, BootLines) {
    for (std::string_view cnf : {"boot=cdrom:\\MAIN.EXE;1", "BOOT = cdrom:MAIN.EXE", "\n\r\nBoot\t=\tcdrom:\\MAIN.EXE;1\t\n"}) {
        SCOPED_TRACE(cnf);
        auto value = tool::systemCnfBootValue(cnf);
        ASSERT_TRUE(value);
        EXPECT_EQ(tool::bootExecutablePath(*value), "MAIN.EXE");
    }
    EXPECT_FALSE(tool::systemCnfBootValue("BOOT2 = cdrom:\\MAIN.EXE;1\nTCB=4"));
    EXPECT_EQ(tool::bootExecutablePath("cdrom:\\;1"), "");
}

TEST(VarnArchive, SlotNames) {
    Bytes text(0x80, 0);
    auto put = [&](std::size_t at, std::string_view s) { std::copy(s.begin(), s.end(), text.begin() + static_cast<std::ptrdiff_t>(at)); };
    put(0x40, "\\DATA\\SHIP.BIN");
    put(0x50, "..\\X.BIN");
    put(0x60, "A\\\\B.BIN");
    put(0x70, "ship.bin");
    put(0x78, "NOEXT");
    EXPECT_EQ(tool::slotNameAt(text, load_address, load_address + 0x40), "\\DATA\\SHIP.BIN");
    for (std::uint32_t at : {0x50u, 0x60u, 0x70u, 0x78u, 0x7Fu, 0x80u}) {
        SCOPED_TRACE(at);
        EXPECT_FALSE(tool::slotNameAt(text, load_address, load_address + at));
    }
    // Runs of pointers: two of two words, at 0 and 0x10; the first wins. A bad pointer breaks a run.
    auto word = [&](std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k) text[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
    };
    put(0x20, "A.B");
    put(0x30, "C.D");
    word(0x00, load_address + 0x20);
    word(0x04, load_address + 0x30);
    word(0x08, load_address + 0x50);
    word(0x10, load_address + 0x30);
    word(0x14, load_address + 0x40);
    EXPECT_EQ(tool::findSlotNames(text, load_address), (std::vector<std::string_view>{"A.B", "C.D"}));
    word(0x18, load_address + 0x20);
    EXPECT_EQ(tool::findSlotNames(text, load_address), (std::vector<std::string_view>{"C.D", "\\DATA\\SHIP.BIN", "A.B"}));
}

TEST(VarnArchive, ListAndExtract) {
    VarnDisc v;
    v.names = {"\\DATA\\SHIP.BIN", "\\MOVIE.STR"};
    Bytes ship(3000);
    for (std::size_t i = 0; i < ship.size(); ++i) ship[i] = static_cast<std::uint8_t>(i);
    v.slots = {{ship}, {Bytes(5000, 0x55), true}, {Bytes(10, 1)}};
    TempFolder dir;
    writeFile(dir / "varn.bin", image(v));
    auto ls = runTool({"varn", "ls", dir / "varn.bin"});
    ASSERT_EQ(ls.status, 0) << ls.err;
    EXPECT_EQ(ls.out, " slot   sector       bytes  name\n"
                      "    0        1        3000  \\DATA\\SHIP.BIN\n"
                      "    1        3        5000  \\MOVIE.STR  (streamed)\n"
                      "    2        6          10  -\n"
                      "3 files in 256 slots; the executable has names for 2\n");
    auto ex = runTool({"varn", "extract", dir / "varn.bin", dir / "out"});
    ASSERT_EQ(ex.status, 0) << ex.err;
    EXPECT_EQ(ex.out, "extracted 3 files (9.8KiB) to " + (dir / "out") + "\n"
                      "copied 1 file with streamed audio or video as whole 2336-byte Mode 2 sectors\n");
    EXPECT_EQ(listTree(dir.path() / "out"), (std::vector<std::string>{"DATA/", "DATA/SHIP.BIN", "MOVIE.STR", "slot_2"}));
    EXPECT_EQ(readFile(dir.path() / "out" / "DATA" / "SHIP.BIN"), ship);
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "out" / "MOVIE.STR"), 7008u);
    EXPECT_EQ(readFile(dir.path() / "out" / "slot_2"), Bytes(10, 1));

    // On an image of 2048-byte blocks nothing is streamed.
    writeFile(dir / "cooked.iso", image(v, false));
    auto cooked = runTool({"varn", "extract", dir / "cooked.iso", dir / "cooked"});
    EXPECT_EQ(cooked.out, "extracted 3 files (7.8KiB) to " + (dir / "cooked") + "\n");
}

TEST(VarnArchive, TableSizesAndMissingFiles) {
    VarnDisc v;
    v.table_blocks = 64;
    TempFolder dir;
    writeFile(dir / "64.bin", image(v));
    EXPECT_EQ(runTool({"varn", "ls", dir / "64.bin"}).out, " slot   sector       bytes  name\n0 files in 16384 slots; the executable has names for 0\n");
    v.table_blocks = 65;
    writeFile(dir / "65.bin", image(v));
    EXPECT_EQ(runTool({"varn", "ls", dir / "65.bin"}).err, "error: BadIndex\n");
    VarnDisc no_boot;
    no_boot.cnf = "BOOT2 = cdrom:\\MAIN.EXE;1\n";
    writeFile(dir / "noboot.bin", image(no_boot));
    EXPECT_EQ(runTool({"varn", "ls", dir / "noboot.bin"}).err, "error: NoExecutable\n");
    VarnDisc missing;
    missing.cnf = "BOOT=cdrom:\\OTHER.EXE;1\n";
    writeFile(dir / "missing.bin", image(missing));
    EXPECT_EQ(runTool({"varn", "ls", dir / "missing.bin"}).err, "error: NoExecutable\n");
}
