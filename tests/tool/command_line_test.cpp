#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool/command_line.h"
#include "tool/context.h"
#include "tool/tool.h"
#include "tool_test_support.h"

using namespace tool;
using tool_test::runTool;

namespace {

Result<ToolCommand> parse(std::initializer_list<std::string_view> words) {
    std::vector<std::string_view> v(words);
    return parseToolCommand(v);
}

template <typename Record>
Record parsed(std::initializer_list<std::string_view> words) {
    auto c = parse(words);
    EXPECT_TRUE(c.ok());
    if (!c) return Record{};
    EXPECT_TRUE(std::holds_alternative<Record>(*c));
    return std::holds_alternative<Record>(*c) ? std::get<Record>(*c) : Record{};
}

}  // namespace

TEST(ToolEntry, VersionPrintsTheVersionLine) {
    auto run = runTool({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "qvtool " OBR_VERSION "\n");
    EXPECT_EQ(run.err, "");
}

TEST(ToolEntry, HelpPrintsTheUsageOnStandardOutputWhateverFollows) {
    for (auto words : {std::vector<std::string>{"help"}, std::vector<std::string>{"help", "hog", "--raw"},
                       std::vector<std::string>{"--help"}}) {
        auto run = runTool(words);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, usageText());
        EXPECT_EQ(run.err, "");
    }
}

TEST(ToolEntry, AMalformedLinePrintsTheUsageOnStandardErrorAndExits2) {
    const std::vector<std::vector<std::string>> lines = {
        {},
        {"-help"},
        {"HOG", "ls", "a.hog"},
        {"cd", "ls"},
        {"cd", "ls", "a.iso", "b"},
        {"dte", "definitions", "x"},
        {"hog"},
        {"hog", "list", "a.hog"},
        {"tim", "info", "a.tim", "--verbose"},
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(::testing::PrintToString(line));
        auto run = runTool(line);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, usageText());
    }
}

TEST(ToolEntry, TheUsageTextKeepsItsColumns) {
    std::string_view text = usageText();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.substr(0, 13), "qvtool " OBR_VERSION " ");
    // After "commands:", an entry is "  <command>" padded to 34 with its description from column 35,
    // or a line of its own followed by a description line indented by 34.
    std::size_t start = text.find("commands:\n");
    ASSERT_NE(start, std::string_view::npos);
    std::string_view rest = text.substr(start + 10);
    int entries = 0;
    while (!rest.empty()) {
        std::string_view line = rest.substr(0, rest.find('\n'));
        rest.remove_prefix(line.size() + 1);
        ASSERT_GE(line.size(), 3u) << line;
        if (line.substr(0, 34) == std::string(34, ' ')) continue;  // a description's continuation
        if (line.substr(0, 16) == std::string(16, ' ') && line.substr(16, 9) == "[--scale ") continue;
        ++entries;
        ASSERT_EQ(line.substr(0, 2), "  ") << line;
        EXPECT_NE(line[2], ' ') << line;
        if (line.size() > 34 && line.substr(32, 2) == "  " && line[34] != ' ') continue;
        if (line.find("speech encode") != std::string_view::npos || line.find("--scale") != std::string_view::npos) continue;
        EXPECT_GE(line.size(), 33u) << "a short command keeps its description on its line: " << line;
    }
    EXPECT_EQ(entries, 72);
}

TEST(CommandLine, EveryGroupAndSubCommandParses) {
    struct Case {
        std::vector<std::string_view> words;
        CommandGroup group;
    };
    const std::vector<Case> cases = {
        {{"dkf", "film", "v.idx", "v.dat", "all", "out"}, CommandGroup::dkf},
        {{"cd", "extract", "a.iso", "out"}, CommandGroup::cd},
        {{"dreamcast", "text", "GTEXT.DAT"}, CommandGroup::dreamcast},
        {{"dte", "definitions"}, CommandGroup::dte},
        {{"dte", "build", "m.luau", "m.dte"}, CommandGroup::dte},
        {{"fat", "ls", "smp3d.fat"}, CommandGroup::fat},
        {{"fm8", "encode", "frames", "f.fm8"}, CommandGroup::fm8},
        {{"fnt", "render", "a.fnt", "a.png"}, CommandGroup::fnt},
        {{"hog", "pack", "dir", "a.hog"}, CommandGroup::hog},
        {{"save", "ls", "saves"}, CommandGroup::save},
        {{"shp", "from-gltf", "a.glb", "a.shp"}, CommandGroup::shp},
        {{"speech", "encode", "a.wav", "a.ut"}, CommandGroup::speech},
        {{"spr", "ls", "a.spr"}, CommandGroup::spr},
        {{"stats", "list", "shipstats.bin"}, CommandGroup::stats},
        {{"tcache", "info", "tcachehw.dat"}, CommandGroup::tcache},
        {{"tim", "png", "a.tim", "a.png"}, CommandGroup::tim},
        {{"varn", "textures", "m.dat", "out"}, CommandGroup::varn},
        {{"help"}, CommandGroup::help},
        {{"--version", "extra"}, CommandGroup::version},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        auto cmd = parseToolCommand(c.words);
        ASSERT_TRUE(cmd.ok());
        EXPECT_EQ(commandGroup(*cmd), c.group);
    }
    auto film = parsed<DkfCommand>({"dkf", "film", "v.idx", "v.dat", "7", "out"});
    EXPECT_EQ(film.sub, DkfCommand::Sub::film);
    EXPECT_EQ(film.which, "7");
    EXPECT_EQ(film.out_dir, "out");
    auto build = parsed<DteCommand>({"dte", "build", "m.luau", "m.dte"});
    EXPECT_EQ(build.source, "m.luau");
    EXPECT_EQ(build.mission, "m.dte");
}

TEST(CommandLine, HogOptions) {
    auto extract = parsed<HogCommand>({"hog", "extract", "a.hog", "out", "--raw"});
    EXPECT_TRUE(extract.raw);
    auto pack = parsed<HogCommand>({"hog", "pack", "dir", "a.hog", "--checksum", "--store"});
    EXPECT_TRUE(pack.store);
    EXPECT_TRUE(pack.checksum);
    // Options count only after the operands.
    auto early = parsed<HogCommand>({"hog", "extract", "--raw", "out"});
    EXPECT_EQ(early.archive, "--raw");
    EXPECT_FALSE(early.raw);
    EXPECT_EQ(parse({"hog", "extract", "--raw", "out", "x"}).error(), Error::Usage);
    EXPECT_EQ(parse({"hog", "extract", "a.hog", "out", "--raw", "--raw"}).error(), Error::Usage);
    EXPECT_EQ(parse({"hog", "pack", "d", "a.hog", "--store", "--store"}).error(), Error::Usage);
    EXPECT_EQ(parse({"hog", "ls", "a.hog", "--raw"}).error(), Error::Usage);
}

TEST(CommandLine, ShpAndDkfOptions) {
    EXPECT_EQ(parsed<ShpCommand>({"shp", "obj", "a.shp", "a.obj", "--lod", "2", "--lod", "3"}).lod, 3u);
    EXPECT_EQ(parsed<ShpCommand>({"shp", "obj", "a.shp", "a.obj", "--lod", "+1_000"}).lod, 1000u);
    EXPECT_TRUE(parsed<ShpCommand>({"shp", "obj", "a.shp", "a.obj", "--model-space"}).model_space);
    EXPECT_EQ(parsed<ShpCommand>({"shp", "obj", "a.shp", "a.obj"}).lod, 0u);
    auto gltf = parsed<ShpCommand>({"shp", "gltf", "a.shp", "a.gltf", "--textures", "t.dat", "p.tga"});
    ASSERT_TRUE(gltf.textures.has_value());
    EXPECT_EQ(gltf.textures->first, "t.dat");
    EXPECT_EQ(gltf.textures->second, "p.tga");
    auto fromGltf = parsed<ShpCommand>({"shp", "from-gltf", "a.glb", "a.shp", "--scale", "2.5", "--density", "0.5", "--cloak"});
    EXPECT_FLOAT_EQ(fromGltf.scale, 2.5f);
    EXPECT_FLOAT_EQ(fromGltf.build.density, 0.5f);
    EXPECT_TRUE(fromGltf.build.cloak);
    EXPECT_FALSE(fromGltf.build.two_sided);
    auto fromObj = parsed<ShpCommand>({"shp", "from-obj", "a.obj", "a.shp"});
    EXPECT_FLOAT_EQ(fromObj.build.density, 0.1f);
    EXPECT_FLOAT_EQ(fromObj.scale, 1.0f);

    EXPECT_EQ(parsed<DkfCommand>({"dkf", "gltf", "a.hxb", "m", "o.gltf"}).lod, 1);
    EXPECT_EQ(parsed<DkfCommand>({"dkf", "gltf", "a.hxb", "m", "o.gltf", "--lod", "5"}).lod, 5);

    const std::vector<std::vector<std::string_view>> refused = {
        {"shp", "obj", "a.shp", "a.obj", "--lod"},
        {"shp", "obj", "a.shp", "a.obj", "--lod", "two"},
        {"shp", "obj", "a.shp", "a.obj", "--lod", "4294967296"},
        {"shp", "obj", "a.shp", "a.obj", "--lod", "1__0"},
        {"shp", "obj", "a.shp", "a.obj", "--lod", "_1"},
        {"shp", "gltf", "a.shp", "a.gltf", "--textures", "t.dat"},
        {"shp", "gltf", "a.shp", "a.gltf", "--model-space"},
        {"shp", "from-obj", "a.obj", "a.shp", "--density", "0"},
        {"shp", "from-obj", "a.obj", "a.shp", "--density", "-1"},
        {"shp", "from-obj", "a.obj", "a.shp", "--density", "nan"},
        {"shp", "from-obj", "a.obj", "a.shp", "--density", "inf"},
        {"shp", "from-gltf", "a.gltf", "a.shp", "--scale", "inf"},
        {"shp", "from-gltf", "a.gltf", "a.shp", "--scale", "+infinity"},
        {"shp", "from-obj", "a.obj", "a.shp", "--scale", "2"},
        {"shp", "info", "a.shp", "--lod", "1"},
        {"dkf", "gltf", "a.hxb", "m", "o.gltf", "--lod", "6"},
        {"dkf", "gltf", "a.hxb", "m", "o.gltf", "--lod", "0"},
        {"dkf", "gltf", "a.hxb", "m", "o.gltf", "--lod"},
        {"dkf", "ls", "a.hxb", "--lod", "1"},
    };
    for (const auto& words : refused) {
        SCOPED_TRACE(::testing::PrintToString(words));
        EXPECT_EQ(parseToolCommand(words).error(), Error::Usage);
    }
}

TEST(CommandLine, TcacheExtractTakesAnyNumberOfNames) {
    auto none = parsed<TcacheCommand>({"tcache", "extract", "c.dat", "p.tga", "out"});
    EXPECT_TRUE(none.names.empty());
    auto two = parsed<TcacheCommand>({"tcache", "extract", "c.dat", "p.tga", "out", "box", "textures\\sky"});
    ASSERT_EQ(two.names.size(), 2u);
    EXPECT_EQ(two.names[1], "textures\\sky");
    EXPECT_EQ(parse({"tcache", "extract", "c.dat", "p.tga"}).error(), Error::Usage);
}

TEST(Dispatch, GroupsOfLaterPartsAnswerNotBuiltYet) {
    const std::vector<std::vector<std::string>> lines = {
        {"dte", "decompile", "m.dte"},
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(::testing::PrintToString(line));
        auto run = runTool(line);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "error: NotBuiltYet\n");
    }
}

TEST(ToolEntry, TheErrorLineInColour) {
    std::string out, err;
    auto o = tool::OutputWriter::toString(&out);
    auto e = tool::OutputWriter::toString(&err);
    std::vector<std::string_view> words = {"tim", "info", "/nonexistent/qvtool.tim"};
    EXPECT_EQ(tool::toolMain(words, o, e, true), 1);
    EXPECT_EQ(err, "\x1b[1;31merror\x1b[0m\x1b[1;2m: \x1b[0mFileNotFound\n");
}

TEST(ToolEntry, HelpIsTheUsageTextByteForByte) {
    core::Bytes expected = tool_test::readFile(std::string(OBR_TEST_DATA) + "/tool/usage.txt");
    std::string text(expected.begin(), expected.end());
    ASSERT_EQ(text.substr(0, 13), "qvtool 1.0.2 ");
    text.replace(7, 5, OBR_VERSION);
    EXPECT_EQ(runTool({"help"}).out, text);
}
