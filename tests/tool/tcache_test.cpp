#include <gtest/gtest.h>

#include "core/bytes.h"
#include "formats/texture_cache.h"
#include "png_reader.h"
#include "texture_cache_fixture.h"
#include "tool_test_support.h"

using namespace tool_test;

namespace {

using texture_cache_fixture::cache;
using texture_cache_fixture::paletteTga;
using texture_cache_fixture::table_end;
using texture_cache_fixture::Tex;

}  // namespace

TEST(TextureCache, OpensAndChecksEntries) {
    auto empty = cache({});
    ASSERT_EQ(empty.size(), table_end);
    auto idx = formats::openTextureCache(empty);
    ASSERT_TRUE(idx.ok());
    EXPECT_TRUE(idx->textures.empty());

    EXPECT_EQ(formats::openTextureCache(core::Bytes(table_end - 1, 0)).error(), Error::Truncated);
    auto v = empty;
    v[0] = 101;
    EXPECT_EQ(formats::openTextureCache(v).error(), Error::NotACache);
    EXPECT_TRUE(formats::openTextureCache(cache({}, 1000)).error() == Error::BadEntry);  // empty slots are no textures
    EXPECT_EQ(formats::openTextureCache(cache({}, 1001)).error(), Error::TooManyEntries);

    struct Case {
        const char* what;
        Tex tex;
        std::optional<Error> expected;
    };
    const std::vector<Case> cases = {
        {"not loadable and nonsense", Tex{"", 0, 0, 0, 8, 0, 0, {}}, std::nullopt},
        {"empty name", Tex{"", 0, 1, 1, 0, 0, 0, {1}}, Error::BadEntry},
        {"zero width", Tex{"a", 0, 0, 1, 0, 0, 0, {}}, Error::BadEntry},
        {"width 65536", Tex{"a", 0, 65536, 1, 0, 0, 0, {}}, Error::BadEntry},
        {"256x256 with 9 levels", Tex{"a", 0, 256, 256, 2, 9, 0, core::Bytes(87381, 0)}, std::nullopt},
        {"256x256 with 10 levels", Tex{"a", 0, 256, 256, 2, 10, 0, core::Bytes(87382, 0)}, Error::BadEntry},
        {"levels ignored without bit 1", Tex{"a", 0, 2, 2, 0, 40, 0, core::Bytes(4, 0)}, std::nullopt},
        {"pixels past the end", Tex{"a", 2, 2, 2, 0, 0, 0, core::Bytes(7, 0)}, Error::BadEntry},
        {"pixels ending at the end", Tex{"a", 2, 2, 2, 0, 0, 0, core::Bytes(8, 0)}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = formats::openTextureCache(cache({c.tex}));
        if (c.expected) {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error(), *c.expected);
        } else {
            EXPECT_TRUE(r.ok());
        }
    }
    auto name32 = cache({Tex{std::string(32, 'n'), 0, 1, 1, 0, 0, 0, {0}}});
    EXPECT_EQ(formats::openTextureCache(name32).error(), Error::BadEntry);
    auto odd = cache({Tex{"a", 0, 1, 1, 0, 0, 0, {0}}});
    odd[12 + 60] = 1;  // one byte of the format differs
    EXPECT_EQ(formats::openTextureCache(odd).error(), Error::UnsupportedFormat);
}

TEST(TextureCache, FindByNameIsDecidedByTheFirstEntry) {
    auto file = cache({Tex{"box", 0, 1, 1, 0, 0, 0, {1}}, Tex{"hidden", 0, 1, 1, 8, 0, 0, {}}, Tex{"HIDDEN", 0, 1, 1, 0, 0, 0, {2}}});
    auto idx = formats::openTextureCache(file);
    ASSERT_TRUE(idx.ok());
    auto box = formats::findTextureInCache(*idx, "textures\\BOX");
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->name, "box");
    EXPECT_FALSE(formats::findTextureInCache(*idx, "hidden").has_value());
    EXPECT_FALSE(formats::findTextureInCache(*idx, "bo").has_value());
}

TEST(TcacheCommands, InfoAndList) {
    TempFolder dir;
    writeFile(dir / "t.dat", cache({Tex{"box", 0, 2, 2, 2, 2, 7, core::Bytes(5, 0)},
                                    Tex{"gone", 0, 1, 1, 8, 0, 0, {}},
                                    Tex{"a_very_long_texture_name_of_31b", 2, 640, 480, 0, 0, 12345, core::Bytes(640 * 480 * 2, 0)}}));
    auto info = runTool({"tcache", "info", dir / "t.dat"});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out, "version:        102\n"
                        "entries:        3 of 1000\n"
                        "  loadable:     2\n"
                        "  mipmapped:    1\n"
                        "pixels end at:  854417\n"
                        "  index8        1\n"
                        "  index8_alpha8 0\n"
                        "  rgb565        1\n");
    auto ls = runTool({"tcache", "ls", dir / "t.dat"});
    EXPECT_EQ(ls.out, "index  name                              size      levels  encoding       offset\n"
                      "    7  box                               2x2            2  index8         0003a98c\n"
                      "12345  a_very_long_texture_name_of_31b   640x480        1  rgb565         0003a991\n");
}

TEST(TcacheCommands, ExtractWritesRgbaPictures) {
    TempFolder dir;
    writeFile(dir / "t.dat", cache({Tex{"idx", 0, 2, 1, 0, 0, 0, {0, 255}},
                                    Tex{"alpha", 1, 1, 1, 0, 0, 0, {10, 128}},
                                    Tex{"red", 2, 1, 1, 0, 0, 0, {0x00, 0xF8}},
                                    Tex{"green", 2, 1, 1, 0, 0, 0, {0xE0, 0x07}}}));
    writeFile(dir / "p.tga", paletteTga());
    auto all = runTool({"tcache", "extract", dir / "t.dat", dir / "p.tga", dir / "out"});
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(all.out, "wrote 4 textures to " + (dir / "out") + "\n");
    auto pixels = [&](const char* name) { return decodePng(readFile(dir.path() / "out" / name))->pixels; };
    EXPECT_EQ(pixels("idx.png"), (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 127, 255, 255}));
    EXPECT_EQ(pixels("alpha.png"), (std::vector<std::uint8_t>{245, 5, 10, 128}));
    EXPECT_EQ(pixels("red.png"), (std::vector<std::uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(pixels("green.png"), (std::vector<std::uint8_t>{0, 255, 0, 255}));

    auto one = runTool({"tcache", "extract", dir / "t.dat", dir / "p.tga", dir / "one", "x/RED", "red"});
    EXPECT_EQ(one.out, "wrote 2 textures to " + (dir / "one") + "\n");
    EXPECT_EQ(listTree(dir.path() / "one"), (std::vector<std::string>{"red.png"}));

    auto missing = runTool({"tcache", "extract", dir / "t.dat", dir / "p.tga", dir / "none", "red", "blue"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "no texture named blue\nerror: TextureNotFound\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "none"));

    writeFile(dir / "empty.dat", cache({}));
    EXPECT_EQ(runTool({"tcache", "extract", dir / "empty.dat", dir / "p.tga", dir / "e"}).out,
              "wrote 0 textures to " + (dir / "e") + "\n");
}

TEST(TcacheCommands, NamesThatCannotBeFileNamesAreLeftOut) {
    TempFolder dir;
    writeFile(dir / "t.dat", cache({Tex{"..", 0, 1, 1, 0, 0, 0, {0}}, Tex{"c:sky", 0, 1, 1, 0, 0, 0, {0}}, Tex{"ok", 0, 1, 1, 0, 0, 0, {0}}}));
    writeFile(dir / "p.tga", paletteTga());
    auto r = runTool({"tcache", "extract", dir / "t.dat", dir / "p.tga", dir / "out"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "skipping ..: UnsafeName\nskipping c:sky: UnsafeName\nwrote 1 texture to " + (dir / "out") + "\n");
    EXPECT_EQ(listTree(dir.path()), (std::vector<std::string>{"out/", "out/ok.png", "p.tga", "t.dat"}));
}

TEST(TcacheCommands, PalettePictureChecks) {
    TempFolder dir;
    writeFile(dir / "t.dat", cache({}));
    struct Case {
        const char* what;
        core::Bytes tga;
        const char* err;
    };
    auto shortMap = paletteTga();
    shortMap.resize(shortMap.size() - 1);
    const std::vector<Case> cases = {
        {"true colour", paletteTga(2), "error: NotColorMapped\n"},
        {"16-bit entries", paletteTga(1, 16), "error: UnsupportedColorMap\n"},
        {"255 entries", paletteTga(1, 24, 255), "error: UnsupportedColorMap\n"},
        {"short colour map", shortMap, "error: Truncated\n"},
        {"short header", core::Bytes(17, 0), "error: Truncated\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir / "p.tga", c.tga);
        auto r = runTool({"tcache", "extract", dir / "t.dat", dir / "p.tga", dir / "out"});
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "out"));
    }
    writeFile(dir / "p.tga", paletteTga(9));
    EXPECT_EQ(runTool({"tcache", "extract", dir / "t.dat", dir / "p.tga", dir / "out"}).status, 0);
}
