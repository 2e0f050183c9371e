// Mutated inputs for every command that reads a file: none may crash, hang or claim success
// with an error line. A fixed seed keeps the runs repeatable.
#include <gtest/gtest.h>

#include <random>

#include "disc_builder.h"
#include "tool_test_support.h"

using namespace tool_test;

namespace {

core::Bytes mutate(const core::Bytes& seed, std::mt19937& rng) {
    core::Bytes out = seed;
    const int edits = 1 + static_cast<int>(rng() % 8);
    static const std::uint8_t interesting[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0x10, 0x20};
    for (int e = 0; e < edits && !out.empty(); ++e) {
        const std::size_t at = rng() % out.size();
        switch (rng() % 5) {
        case 0: out[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;
        case 1: out[at] = interesting[rng() % sizeof interesting]; break;
        case 2: out.resize(at); break;
        case 3: out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), interesting[rng() % sizeof interesting]); break;
        default:
            // Overwrite a 32-bit field with a large value: sizes and offsets are where readers trip.
            for (std::size_t k = 0; k < 4 && at + k < out.size(); ++k) out[at + k] = k == 3 ? 0x7F : 0xFF;
            break;
        }
    }
    return out;
}

// Runs the command over `rounds` mutations of `seed` written to `file`.
void hammer(const TempFolder& dir, const core::Bytes& seed, std::uint32_t rng_seed, int rounds,
            const std::vector<std::vector<std::string>>& commands) {
    std::mt19937 rng(rng_seed);
    for (int i = 0; i < rounds; ++i) {
        writeFile(dir / "input", mutate(seed, rng));
        for (const auto& command : commands) {
            Run r = runTool(command);
            ASSERT_TRUE(r.status == 0 || r.status == 1) << "round " << i;
            if (r.status == 0) ASSERT_EQ(r.err.find("error: "), std::string::npos) << "round " << i;
            else ASSERT_FALSE(r.err.empty()) << "round " << i;
        }
    }
}

core::Bytes text(std::string_view s) { return core::Bytes(s.begin(), s.end()); }

}  // namespace

TEST(RandomInputs, DiscImages) {
    TempFolder dir;
    DiscNode root{"", true, {}, {}};
    DiscNode sub{"SUB", true, {}, {}};
    sub.children.push_back({"F.TXT;1", false, text("abc"), {}});
    root.children.push_back(sub);
    root.children.push_back({"G.BIN;1", false, core::Bytes(2100, 7), {}});
    const std::string input = dir / "input", out = dir / "out";
    const std::vector<std::vector<std::string>> cmds = {{"cd", "info", input}, {"cd", "ls", input}, {"cd", "extract", input, out}};
    auto iso = buildIso(root, true);
    hammer(dir, cookedImage(iso), 11, 80, cmds);
    hammer(dir, rawImage(iso), 12, 30, cmds);
    hammer(dir, cookedImage(buildXdvdfs(root)), 13, 80, cmds);
    hammer(dir, cdiImage({{{1, 0, 0, 0, cookedImage(iso)}}}), 14, 50, cmds);
}

TEST(RandomInputs, SmallFormats) {
    TempFolder dir;
    const std::string input = dir / "input", out = dir / "out";
    // TIM: an indexed4 picture with a CLUT.
    core::ByteWriter tim;
    tim.u32(0x10);
    tim.u32(8);
    tim.u32(12 + 32);
    tim.fill(0, 4);
    tim.u16(16);
    tim.u16(1);
    tim.fill(0x11, 32);
    tim.u32(12 + 8);
    tim.fill(0, 4);
    tim.u16(2);
    tim.u16(2);
    tim.fill(0x21, 8);
    hammer(dir, tim.data(), 21, 150, {{"tim", "info", input}, {"tim", "png", input, dir / "t.png"}});

    // Varn model with a TIM chunk and an odd chunk.
    core::ByteWriter model;
    model.text("VARN");
    model.u32(0);
    model.u32(2);
    model.text("TIMS");
    model.u32(static_cast<std::uint32_t>(tim.size()));
    model.bytes(tim.data());
    model.text("ODDS");
    model.u32(3);
    model.fill(1, 4);
    model.patchU32(4, static_cast<std::uint32_t>(model.size()));
    hammer(dir, model.data(), 22, 150, {{"varn", "chunks", input}, {"varn", "textures", input, out}});

    // Console text table and texture cache.
    core::ByteWriter table;
    table.u32(0);
    table.u32(12);
    table.u32(15);
    table.text(std::string_view("ab\0cd\0", 6));
    hammer(dir, table.data(), 23, 200, {{"dreamcast", "text", input}});
    core::ByteWriter dc;
    dc.u32(102);
    dc.u32(2);
    dc.u32(0);
    for (int i = 0; i < 2; ++i) {
        dc.fixedString(i ? "vq" : "plain", 32);
        dc.u32(0);
        dc.u16(static_cast<std::uint16_t>(i ? 3 : 0));
        dc.u16(0);
        dc.u16(4);
        dc.u16(4);
        for (std::uint32_t m : {0x7C00u, 0x03E0u, 0x001Fu, 0x8000u}) {
            dc.u32(m);
            dc.u16(static_cast<std::uint16_t>(m == 0x7C00 ? 10 : m == 0x03E0 ? 5 : m == 0x8000 ? 15 : 0));
            dc.u16(static_cast<std::uint16_t>(m == 0x8000 ? 7 : 3));
        }
        dc.u32(0);
        dc.u32(i ? 12 + 2 * 92 + 32 : 12 + 2 * 92);
        dc.fill(0, 8);
    }
    dc.fill(3, 32 + 2049 + 1 + 4);
    hammer(dir, dc.data(), 24, 100, {{"dreamcast", "textures", input}, {"dreamcast", "extract", input, out}});

    // A sound bank of one WAVE sound.
    core::ByteWriter bank;
    bank.text("2.00");
    bank.u32(1);
    bank.u32(20);
    bank.u32(48);
    bank.u32(1);
    bank.text("RIFF");
    bank.u32(40);
    bank.text("WAVEfmt ");
    bank.u32(16);
    bank.u16(1);
    bank.u16(1);
    bank.u32(22050);
    bank.u32(44100);
    bank.u16(2);
    bank.u16(16);
    bank.text("data");
    bank.u32(4);
    bank.fill(0, 4);
    hammer(dir, bank.data(), 25, 150, {{"fat", "ls", input}, {"fat", "extract", input, out}});

    // A saved game.
    core::ByteWriter save(core::Endian::big);
    save.text("FORM");
    save.u32(4 + 8 + 4 + 8 + 380);
    save.text("SAVE");
    save.text("NAME");
    save.u32(3);
    save.text(std::string_view("ab\0\0", 4));
    save.text("MISS");
    save.u32(380);
    save.fill(0x41, 380);
    std::filesystem::create_directories(dir.path() / "saves");
    std::mt19937 rng(26);
    for (int i = 0; i < 150; ++i) {
        writeFile(dir.path() / "saves" / "GAME1.IFF", mutate(save.data(), rng));
        tool_test::Run r = runTool({"save", "ls", dir / "saves"});
        ASSERT_EQ(r.status, 0) << r.err;
        r = runTool({"save", "info", dir / "saves/GAME1.IFF"});
        ASSERT_TRUE(r.status == 0 || r.err == "error: NotBuiltYet\n" || r.err == "error: NotASavedGame\n") << r.err;
    }
}
