// The engine's own shaders, embedded in both compiled forms, and mods' replacements of them.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "engine/kelvane/gpu/engine_shaders.h"
#include "engine/kelvane/gpu/shader_variants.h"
#include "shader_compiler/shader_source.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace {

using engine::EngineShader;
namespace sc = shader_compiler;

std::string engineText(EngineShader which) { return std::string(engine::embeddedShader(which).text); }

std::string replaced(std::string text, std::string_view what, std::string_view with) {
    const auto at = text.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    if (at != std::string::npos) text.replace(at, what.size(), with);
    return text;
}

// Folder mods in load order, each with its files; a file given as nullptr is listed but absent.
class FixtureMods {
public:
    void add(const std::string& mod, std::vector<std::pair<std::string, const char*>> files) {
        formats::ModSource source;
        source.name = mod;
        source.kind = formats::ModSource::Kind::folder;
        source.folder = folder_.path() / mod;
        std::filesystem::create_directories(source.folder);
        for (auto& [name, text] : files) {
            if (text) folder_.write(mod + "/" + name, std::string_view(text));
            source.file_names.push_back(name);
        }
        sources.push_back(std::move(source));
    }
    std::vector<formats::ModSource> sources;

private:
    test_support::TempFolder folder_;
};

const sc::ShaderCache no_cache{{}, false};

TEST(EngineShaders, EachShaderIsEmbeddedAsSpirvAndMetalWithItsText) {
    for (EngineShader which : {EngineShader::device, EngineShader::bloom, EngineShader::shadow}) {
        const engine::EmbeddedShader& s = engine::embeddedShader(which);
        SCOPED_TRACE(s.file_name);
        for (const engine::EmbeddedStage* stage : {&s.vertex, &s.fragment}) {
            ASSERT_GT(stage->spirv.size(), 5u);
            EXPECT_EQ(stage->spirv[0], 0x07230203u);
            EXPECT_NE(stage->metal.find("main0"), std::string_view::npos);
            EXPECT_NE(stage->metal.find("#include <metal_stdlib>"), std::string_view::npos);
        }
        EXPECT_EQ(s.text.substr(0, 12), "#version 450");
    }
    EXPECT_NE(engine::embeddedColorText().find("float luminance(vec3 c)"), std::string_view::npos);
    // The device shader's fragment stage binds its seven samplers and four blocks in Metal too.
    const std::string_view metal = engine::embeddedShader(EngineShader::device).fragment.metal;
    EXPECT_NE(metal.find("[[texture(6)]]"), std::string_view::npos);
    EXPECT_NE(metal.find("[[buffer(3)]]"), std::string_view::npos);
}

TEST(EngineShaders, WholeLinesStandAloneOnTheirLine) {
    struct Case {
        const char* text;
        std::optional<std::size_t> at;
    } cases[] = {{"// mod_functions", 0},           {"a\n// mod_functions\nb", 2}, {"a\n// mod_functions\r\n", 2},
                 {"a\n // mod_functions\n", {}},    {"a\n// mod_functions \n", {}}, {"// mod_functionsx\n// mod_functions", 18},
                 {"", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(sc::findWholeLine(c.text, "// mod_functions"), c.at);
    }
}

TEST(EngineShaders, TheDeviceSplitCutsAtTheColourIncludeAndTheMarker) {
    const engine::DeviceSourceSplit split = engine::engineDeviceSplit();
    ASSERT_TRUE(split.valid);
    ASSERT_EQ(split.head_count, 3u);
    EXPECT_EQ(split.head[1].name, "color.glsl");
    const std::string text = engineText(EngineShader::device);
    const std::size_t include = text.find("#include \"color.glsl\"");
    const std::size_t marker = text.find("\n// mod_functions\n") + 1;
    EXPECT_EQ(split.head[0].text, std::string_view(text).substr(0, include));
    EXPECT_EQ(split.head[2].first_line, 1 + std::count(text.begin(), text.begin() + include, '\n'));
    EXPECT_EQ(split.tail.first_line, 1 + std::count(text.begin(), text.begin() + marker, '\n'));
    EXPECT_EQ(split.tail.text.substr(0, 1), "\n");
    // A blank after the directive keeps it whole in the text: no cut.
    const std::string blank = replaced(text, "#include \"color.glsl\"\n", "#include \"color.glsl\" \n");
    EXPECT_EQ(engine::splitDeviceSource({"x", blank, 1}, engine::engineColorPiece()).head_count, 1u);
}

TEST(EngineShaders, ModsFunctionsCompileInAtTheMarker) {
    const engine::DeviceSourceSplit split = engine::engineDeviceSplit();
    ASSERT_TRUE(split.valid);
    std::vector<sc::ShaderPiece> pieces(split.head.begin(), split.head.begin() + split.head_count);
    pieces.push_back({"mod.glsl",
                      "void surface(inout Surface s, vec4 parameters, float time) {\n"
                      "    s.color = s.color * parameters.rgb + objectDirection(s.position) * 0.0;\n"
                      "    s.bloom = 0.5;\n}\n"
                      "float lighting(float cosine, vec4 parameters) { return cosine * parameters.x; }\n",
                      1});
    pieces.push_back(split.tail);
    auto compiled = sc::compileShader(no_cache, "variant", sc::obrynth, sc::fragment, pieces,
                                      "#define FRAGMENT\n#define MOD_SURFACE\n#define MOD_LIGHTING\n");
    ASSERT_TRUE(compiled.ok());
    EXPECT_TRUE(compiled->compiled) << compiled->message;
}

TEST(ShaderVariants, TheLabelNamesTheDeviceSourceAndEachFunctionOrADash) {
    const engine::DeviceSourceSplit split = engine::engineDeviceSplit();
    const engine::ModFunction light{"glow/light.glsl", {}}, paint{"glow/paint.glsl", {}};
    EXPECT_EQ(engine::variantLabel(split, &light, nullptr), "variant device.glsl glow/light.glsl -");
    EXPECT_EQ(engine::variantLabel(split, nullptr, &paint), "variant device.glsl - glow/paint.glsl");
    EXPECT_EQ(engine::variantLabel(split, &light, &paint), "variant device.glsl glow/light.glsl glow/paint.glsl");
    // "variant device.glsl " and " -" around the label: 511 bytes fit, 512 don't.
    const engine::ModFunction fits{std::string(489, 'x'), {}}, too_long{std::string(490, 'x'), {}};
    EXPECT_EQ(engine::variantLabel(split, &fits, nullptr).size(), 511u);
    EXPECT_EQ(engine::variantLabel(split, &too_long, nullptr), "variant");
}

TEST(ShaderVariants, AFunctionThatDoesntCompileComesBackWithTheCompilersMessage) {
    const engine::DeviceSourceSplit split = engine::engineDeviceSplit();
    const engine::ModFunction light{
        "glow/light.glsl", {{"glow/light.glsl", "float lighting(float cosine, vec4 parameters) { return cosine; }\n", 1}}};
    const engine::ModFunction paint{
        "glow/paint.glsl",
        {{"glow/paint.glsl", "void surface(inout Surface s, vec4 parameters, float time) { s.bloom = time; }\n", 1}}};
    const engine::ModFunction broken{
        "glow/broken.glsl",
        {{"glow/broken.glsl", "void surface(inout Surface s, vec4 parameters, float time) {\n s.color = nothing;\n}\n", 1}}};
    for (auto [l, s] : {std::pair{&light, (const engine::ModFunction*)nullptr}, {nullptr, &paint}, {&light, &paint}}) {
        auto compiled = engine::compileVariantFragment(no_cache, split, l, s);
        ASSERT_TRUE(compiled.ok());
        EXPECT_TRUE(compiled->compiled) << compiled->message;
        EXPECT_FALSE(compiled->spirv.empty());
    }
    auto compiled = engine::compileVariantFragment(no_cache, split, &light, &broken);
    ASSERT_TRUE(compiled.ok());
    EXPECT_FALSE(compiled->compiled);
    EXPECT_NE(compiled->message.find("glow/broken.glsl"), std::string::npos) << compiled->message;
}

TEST(ShaderReplacements, ACapitalisedFileNameIsTakenAndALongerOneIsNot) {
    const std::string device = engineText(EngineShader::device);
    FixtureMods mods;
    mods.add("deep", {{"shaders/device.glsl", device.c_str()}});
    mods.add("caps", {{"DEVICE.GLSL", device.c_str()}});
    test_support::LogCapture log;
    auto found = engine::findShaderReplacements(no_cache, mods.sources);
    ASSERT_TRUE(found.ok());
    EXPECT_TRUE(found->table[0].present);
    EXPECT_FALSE(found->table[1].present);
    EXPECT_TRUE(log.hasLine("info(shaders): caps/device.glsl replaces Obrynth's device.glsl")) << log.text();
    EXPECT_TRUE(found->split.valid);
    EXPECT_EQ(found->split.head[0].name, "caps/device.glsl");
    const engine::StageCode code =
        engine::engineStageCode(EngineShader::device, platform::gpu::ShaderStage::vertex, found->table);
    EXPECT_EQ(code.spirv.data(), found->table[0].vertex.spirv.data());
}

TEST(ShaderReplacements, AStageBindingWhatTheEnginesDoesntIsLeftOutAsNotFitting) {
    const std::string bloom = replaced(engineText(EngineShader::bloom), "layout(location = 0) out vec4 result;",
                                       "layout(location = 0) out vec4 result;\n"
                                       "layout(set = 2, binding = 5) uniform sampler2D extra;");
    const std::string reads = replaced(bloom, "vec4 pixel = texture(source, uv);",
                                       "vec4 pixel = texture(source, uv) + texture(extra, uv);");
    FixtureMods mods;
    mods.add("mine", {{"bloom.glsl", reads.c_str()}});
    test_support::LogCapture log;
    auto found = engine::findShaderReplacements(no_cache, mods.sources);
    ASSERT_TRUE(found.ok());
    EXPECT_FALSE(found->table[1].present);
    const std::string prefix = "warning(shaders): mine/bloom.glsl is left out, and Obrynth's own draws: its fragment "
                               "stage doesn't fit: mine/bloom.glsl: ";
    bool seen = false;
    for (const std::string& line : log.lines()) seen = seen || line.rfind(prefix, 0) == 0;
    EXPECT_TRUE(seen) << log.text();
}

TEST(ShaderReplacements, AnUnreadableLaterModFallsBackToAnEarlierOne) {
    const std::string shadow = engineText(EngineShader::shadow);
    FixtureMods mods;
    mods.add("early", {{"shadow.glsl", shadow.c_str()}});
    mods.add("late", {{"shadow.glsl", nullptr}});
    test_support::LogCapture log;
    auto found = engine::findShaderReplacements(no_cache, mods.sources);
    ASSERT_TRUE(found.ok());
    EXPECT_TRUE(found->table[2].present);
    EXPECT_TRUE(log.hasLine("warning(shaders): late/shadow.glsl is left out: it can't be read: FileNotFound"))
        << log.text();
    EXPECT_TRUE(log.hasLine("info(shaders): early/shadow.glsl replaces Obrynth's shadow.glsl")) << log.text();
}

TEST(ShaderReplacements, ALaterModThatDoesntCompileKeepsTheEnginesOwn) {
    const std::string bloom = engineText(EngineShader::bloom);
    FixtureMods mods;
    mods.add("early", {{"bloom.glsl", bloom.c_str()}});
    mods.add("late", {{"bloom.glsl", "#version 450\nthis is not GLSL\n"}});
    test_support::LogCapture log;
    auto found = engine::findShaderReplacements(no_cache, mods.sources);
    ASSERT_TRUE(found.ok());
    EXPECT_FALSE(found->table[1].present);
    EXPECT_TRUE(log.contains("warning(shaders): late/bloom.glsl is left out, and Obrynth's own draws: its vertex "
                             "stage doesn't compile: "))
        << log.text();
    EXPECT_FALSE(log.contains("early/bloom.glsl")) << log.text();
}

// 1.6 KB of macros that double each other forty times: refused before the compiler expands
// them, left out with the reason, and the start-up goes on with the engine's own.
TEST(ShaderReplacements, AShaderWhoseMacrosExpandWithoutBoundIsLeftOut) {
    std::string device = "#version 450\n#define A0 1.0+\n";
    for (int i = 1; i <= 40; ++i) device += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + " A" + std::to_string(i - 1) + "\n";
    device += "void main() { gl_Position = vec4(A40 0.0); }\n";
    FixtureMods mods;
    mods.add("huge", {{"device.glsl", device.c_str()}});
    test_support::LogCapture log;
    auto found = engine::findShaderReplacements(no_cache, mods.sources);
    ASSERT_TRUE(found.ok());
    EXPECT_FALSE(found->table[0].present);
    EXPECT_TRUE(log.hasLine("warning(shaders): huge/device.glsl is left out, and Obrynth's own draws: its vertex stage "
                            "doesn't compile: huge/device.glsl: its macros would expand past 4MiB"))
        << log.text();
}

TEST(ShaderReplacements, ADeviceShaderWithoutTheMarkerIsTakenAndWarned) {
    const std::string device = replaced(engineText(EngineShader::device), "// mod_functions\n", "\n");
    FixtureMods mods;
    mods.add("plain", {{"device.glsl", device.c_str()}});
    test_support::LogCapture log;
    auto found = engine::findShaderReplacements(no_cache, mods.sources);
    ASSERT_TRUE(found.ok());
    EXPECT_TRUE(found->table[0].present);
    EXPECT_FALSE(found->split.valid);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u) << log.text();
    EXPECT_EQ(lines[0], "info(shaders): plain/device.glsl replaces Obrynth's device.glsl");
    EXPECT_EQ(lines[1], "warning(shaders): the mods' surface and lighting functions draw nothing: plain/device.glsl "
                        "has no line // mod_functions");
}

TEST(ShaderReplacements, AModsColourFunctionsGoWithItsReplacementOnly) {
    const std::string bloom = engineText(EngineShader::bloom);
    const std::string color = std::string(engine::embeddedColorText()) + "\nbroken(\n";
    FixtureMods mods;
    mods.add("tinted", {{"bloom.glsl", bloom.c_str()}, {"color.glsl", color.c_str()}});
    test_support::LogCapture log;
    auto found = engine::findShaderReplacements(no_cache, mods.sources);
    ASSERT_TRUE(found.ok());
    EXPECT_FALSE(found->table[1].present);
    // The error is in the mod's colour piece, named as its own file.
    EXPECT_TRUE(log.contains("tinted/bloom.glsl is left out, and Obrynth's own draws: its fragment stage doesn't "
                             "compile: "))
        << log.text();
    EXPECT_TRUE(log.contains("tinted/color.glsl")) << log.text();
}

TEST(ShaderReplacements, NoModsLeaveEveryShaderItsOwn) {
    test_support::LogCapture log;
    auto found = engine::findShaderReplacements(no_cache, {});
    ASSERT_TRUE(found.ok());
    for (const auto& r : found->table) EXPECT_FALSE(r.present);
    EXPECT_TRUE(found->split.valid);
    EXPECT_EQ(log.text(), "");
}

TEST(ShaderReplacements, ADeviceTakingNeitherFormatEndsTheStartUp) {
    engine::Gpu g;
    test_support::LogCapture log;
    EXPECT_EQ(engine::chooseShaderFormat(g, platform::gpu::shader_format_dxil).error(), Error::Sdl);
    EXPECT_EQ(log.text(), "error(gpu): the GPU takes neither SPIR-V nor Metal's shaders\n");
    ASSERT_TRUE(engine::chooseShaderFormat(g, platform::gpu::shader_format_msl).ok());
    EXPECT_FALSE(g.spirv);
    ASSERT_TRUE(engine::chooseShaderFormat(g, platform::gpu::shader_format_msl | platform::gpu::shader_format_spirv).ok());
    EXPECT_TRUE(g.spirv);
}

}  // namespace
