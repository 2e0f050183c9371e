// The shader compiler's checks of mods' shaders, and the compiled-shader cache.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <xxhash.h>

#include "core/bytes.h"
#include "shader_compiler/shader_cache.h"
#include "shader_compiler/shader_compiler.h"
#include "shader_compiler/shader_expansion.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace sc = shader_compiler;

namespace {

struct Compiled {
    std::string diagnostic;
    std::vector<std::uint32_t> spirv;
    std::string metal;
};

Compiled compile(sc::Kind kind, sc::Stage stage, const std::string& text, const char* name = "fx.glsl",
                 const char* preamble = "") {
    const char* names[] = {name};
    const char* texts[] = {text.c_str()};
    std::int32_t lengths[] = {std::int32_t(text.size())};
    sc::Result* r = sc::obrynth_compile_shader(kind, stage, 1, names, texts, lengths, preamble);
    EXPECT_NE(r, nullptr);
    Compiled c;
    if (!r) return c;
    c.diagnostic = sc::obrynth_shader_diagnostic(r);
    std::size_t n = 0;
    const std::uint32_t* w = sc::obrynth_shader_spirv(r, &n);
    c.spirv.assign(w, w + n);
    c.metal = sc::obrynth_shader_metal(r);
    sc::obrynth_shader_free(r);
    return c;
}

std::string postEffect(const std::string& declarations, const std::string& body) {
    return "#version 450\n" + declarations + "\nvoid main() {\n" + body + "\n}\n";
}

const std::string good_io = "layout(location = 0) in vec2 uv;\nlayout(location = 0) out vec4 color;\n";
const std::string good_block =
    "layout(set = 3, binding = 0) uniform Effect { vec4 frame; vec4 parameters; };\n";

TEST(ShaderCompiler, APostEffectThatFitsCompilesToSpirvAndMetal) {
    Compiled c =
        compile(sc::post_effect, sc::fragment,
                postEffect(good_io + good_block +
                               "layout(set = 2, binding = 0) uniform sampler2D source;\n"
                               "layout(set = 2, binding = 1) uniform sampler2D frame_image;\n",
                           "color = texture(source, uv) * parameters + texture(frame_image, uv) * frame "
                           "+ gl_FragCoord;"));
    EXPECT_EQ(c.diagnostic, "");
    ASSERT_FALSE(c.spirv.empty());
    EXPECT_EQ(c.spirv[0], 0x07230203u);
    EXPECT_NE(c.metal.find("main0"), std::string::npos);
}

TEST(ShaderCompiler, APostEffectAsAVertexStageFailsBeforeGlslang) {
    // The text is not even GLSL: it must never reach the compiler.
    Compiled c = compile(sc::post_effect, sc::vertex, "not glsl at all", "mod/fx.glsl");
    EXPECT_EQ(c.diagnostic, "mod/fx.glsl: post effects are fragment shaders");
    EXPECT_TRUE(c.spirv.empty());
}

TEST(ShaderCompiler, PostEffectsOutsideTheirInterfaceAreRefusedWithTheirMessage) {
    const std::string sampler0 = "layout(set = 2, binding = 0) uniform sampler2D a;\n";
    struct Case {
        const char* what;
        std::string declarations, body, expected;
    };
    const Case cases[] = {
        {"storage buffer", good_io + "layout(set = 2, binding = 0) buffer B { vec4 v; };\n", "color = v;",
         "post effects only support combined textures and one uniform block"},
        {"push constants", good_io + "layout(push_constant) uniform P { vec4 v; };\n", "color = v;",
         "post effects only support combined textures and one uniform block"},
        {"specialization constant", good_io + "layout(constant_id = 0) const float k = 1.0;\n",
         "color = vec4(uv, k, 1.0);", "post effects do not support specialization constants"},
        {"two outputs", good_io + "layout(location = 1) out vec4 more;\n",
         "color = vec4(uv, 0, 1); more = color;", "post effects need one vec2 input and one vec4 output"},
        {"vec3 input", "layout(location = 0) in vec3 uv;\nlayout(location = 0) out vec4 color;\n",
         "color = vec4(uv, 1.0);", "post-effect interface has the wrong vector type"},
        {"vec3 output", "layout(location = 0) in vec2 uv;\nlayout(location = 0) out vec3 color;\n",
         "color = vec3(uv, 1.0);", "post-effect interface has the wrong vector type"},
        {"input at location 1", "layout(location = 1) in vec2 uv;\nlayout(location = 0) out vec4 color;\n",
         "color = vec4(uv, 0, 1);", "post-effect input and output must use location 0"},
        {"writes gl_FragDepth", good_io, "color = vec4(uv, 0, 1); gl_FragDepth = 0.5;",
         "post effects cannot write built-in outputs"},
        {"reads gl_FrontFacing", good_io, "color = vec4(uv, gl_FrontFacing ? 1.0 : 0.0, 1);",
         "post effects only support gl_FragCoord as a built-in input"},
        {"three textures",
         good_io + sampler0 +
             "layout(set = 2, binding = 1) uniform sampler2D b;\n"
             "layout(set = 2, binding = 1) uniform sampler2D c;\n",
         "color = texture(a, uv) + texture(b, uv) + texture(c, uv);",
         "post effects support at most two textures and one uniform block"},
        {"two textures at binding 0",
         good_io + sampler0 + "layout(set = 2, binding = 0) uniform sampler2D b;\n",
         "color = texture(a, uv) + texture(b, uv);", "post-effect texture bindings must be unique"},
        {"texture at binding 2", good_io + "layout(set = 2, binding = 2) uniform sampler2D a;\n",
         "color = texture(a, uv);", "post-effect textures must be float sampler2D at set 2, binding 0 or 1"},
        {"texture in set 1", good_io + "layout(set = 1, binding = 0) uniform sampler2D a;\n",
         "color = texture(a, uv);", "post-effect textures must be float sampler2D at set 2, binding 0 or 1"},
        {"array texture", good_io + "layout(set = 2, binding = 0) uniform sampler2DArray a;\n",
         "color = texture(a, vec3(uv, 0));",
         "post-effect textures must be float sampler2D at set 2, binding 0 or 1"},
        {"integer texture", good_io + "layout(set = 2, binding = 0) uniform isampler2D a;\n",
         "color = vec4(texture(a, uv));",
         "post-effect textures must be float sampler2D at set 2, binding 0 or 1"},
        {"three members", good_io + "layout(set = 3, binding = 0) uniform E { vec4 a; vec4 b; vec4 c; };\n",
         "color = a + b + c;", "post-effect uniforms must be two vec4 fields at set 3, binding 0"},
        {"vec4 and float", good_io + "layout(set = 3, binding = 0) uniform E { vec4 a; float b; };\n",
         "color = a * b;", "post-effect uniforms must be two vec4 fields at set 3, binding 0"},
        {"block at binding 1", good_io + "layout(set = 3, binding = 1) uniform E { vec4 a; vec4 b; };\n",
         "color = a + b;", "post-effect uniforms must be two vec4 fields at set 3, binding 0"},
        {"vec3 then vec4", good_io + "layout(set = 3, binding = 0) uniform E { vec3 a; vec4 b; };\n",
         "color = vec4(a, 1) + b;", "post-effect uniforms must use the two-vec4 std140 layout"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Compiled out =
            compile(sc::post_effect, sc::fragment, postEffect(c.declarations, c.body), "m/fx.glsl");
        EXPECT_EQ(out.diagnostic, "m/fx.glsl: " + c.expected);
    }
}

TEST(ShaderCompiler, ParseErrorsAreGlslangsOwnMessagesAndIncludesFail) {
    Compiled bad =
        compile(sc::obrynth, sc::fragment, "#version 450\nvoid main() { nonsense; }\n", "mine.glsl");
    EXPECT_NE(bad.diagnostic.find("mine.glsl:2"), std::string::npos) << bad.diagnostic;
    EXPECT_NE(bad.diagnostic.rfind("ERROR:", 0), std::string::npos) << bad.diagnostic;
    Compiled include = compile(sc::obrynth, sc::fragment,
                               "#version 450\n#extension GL_GOOGLE_include_directive : require\n"
                               "#include \"color.glsl\"\nvoid main() {}\n");
    EXPECT_FALSE(include.diagnostic.empty());
    EXPECT_TRUE(include.metal.empty());
}

TEST(ShaderCompiler, ThePreambleComesBeforeTheSource) {
    const std::string text =
        "#version 450\nlayout(location = 0) out vec4 c;\nvoid main() { c = vec4(LEVEL); }\n";
    EXPECT_NE(compile(sc::obrynth, sc::fragment, text).diagnostic, "");
    EXPECT_EQ(compile(sc::obrynth, sc::fragment, text, "x", "#define LEVEL 0.5\n").diagnostic, "");
}

// The engine's reference stages that replacements are held to.
const std::string reference_fragment =
    "#version 450\n"
    "layout(location = 0) in vec2 uv;\nlayout(location = 1) in vec4 tint;\n"
    "layout(location = 0) out vec4 color;\n"
    "layout(set = 2, binding = 0) uniform sampler2D image;\n"
    "layout(set = 3, binding = 0) uniform Frame { vec4 a; vec4 b; };\n"
    "void main() { color = texture(image, uv) * tint * a + b; }\n";
const std::string reference_vertex =
    "#version 450\n"
    "layout(location = 0) in vec3 position;\n"
    "layout(location = 0) out vec2 uv;\nlayout(location = 1) out vec4 tint;\n"
    "layout(set = 1, binding = 0) uniform Target { vec4 size; };\n"
    "void main() { uv = position.xy; tint = size; gl_Position = vec4(position, 1); }\n";

std::string check(bool link, const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    sc::Result* r =
        link ? sc::obrynth_check_link("mod/device.glsl", a.data(), a.size(), b.data(), b.size())
             : sc::obrynth_check_replacement("mod/device.glsl", a.data(), a.size(), b.data(), b.size());
    EXPECT_NE(r, nullptr);
    std::string d = r ? sc::obrynth_shader_diagnostic(r) : "";
    sc::obrynth_shader_free(r);
    return d;
}

TEST(ShaderCompiler, ReplacementsMustFitWhatTheEngineBinds) {
    Compiled ref = compile(sc::obrynth, sc::fragment, reference_fragment);
    ASSERT_EQ(ref.diagnostic, "");
    struct Case {
        const char* what;
        std::string declarations, body, expected;
    };
    const std::string io = "layout(location = 0) in vec2 uv;\nlayout(location = 0) out vec4 color;\n";
    const Case cases[] = {
        {"fits with fewer resources", io, "color = vec4(uv, 0, 1);", ""},
        {"storage image", io + "layout(set = 2, binding = 1, rgba8) uniform image2D img;\n",
         "color = imageLoad(img, ivec2(0));",
         "it uses a kind of resource Obrynth doesn't bind: only textures and uniform blocks"},
        {"specialization constant", io + "layout(constant_id = 3) const float k = 1.0;\n", "color = vec4(k);",
         "it uses specialization constants"},
        {"texture where none is bound", io + "layout(set = 2, binding = 3) uniform sampler2D t;\n",
         "color = texture(t, uv);", "Obrynth binds no texture at set 2, binding 3"},
        {"texture of another type", io + "layout(set = 2, binding = 0) uniform sampler2DArray t;\n",
         "color = texture(t, vec3(uv, 0));",
         "the texture at set 2, binding 0 isn't of the type Obrynth binds there"},
        {"uniform block where none is bound", io + "layout(set = 3, binding = 1) uniform U { vec4 x; };\n",
         "color = x;", "Obrynth binds no uniform block at set 3, binding 1"},
        {"uniform block too big",
         io + "layout(set = 3, binding = 0) uniform U { vec4 x; vec4 y; vec4 z; };\n", "color = x + y + z;",
         "the uniform block at set 3, binding 0 is 48 bytes, more than the 32 Obrynth fills"},
        {"input at a location not given", io + "layout(location = 2) in vec4 extra;\n", "color = extra;",
         "Obrynth gives no input of its type at location 2"},
        {"input of another type",
         "layout(location = 1) in vec3 tint;\nlayout(location = 0) out vec4 color;\n",
         "color = vec4(tint, 1);", "Obrynth gives no input of its type at location 1"},
        {"output of another type", "layout(location = 0) in vec2 uv;\nlayout(location = 0) out vec3 color;\n",
         "color = vec3(uv, 1);", "it doesn't write the output at location 0 as Obrynth's does"},
        {"extra output", io + "layout(location = 1) out vec4 more;\n",
         "color = vec4(uv, 0, 1); more = color;", "Obrynth draws into nothing at output location 1"},
        {"writes gl_FragDepth", io, "color = vec4(uv, 0, 1); gl_FragDepth = 0.0;",
         "it writes a built-in output Obrynth's doesn't"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Compiled rep = compile(sc::obrynth, sc::fragment,
                               "#version 450\n" + c.declarations + "void main() {" + c.body + "}\n");
        ASSERT_EQ(rep.diagnostic, "");
        std::string expected = c.expected.empty() ? "" : "mod/device.glsl: " + c.expected;
        EXPECT_EQ(check(false, ref.spirv, rep.spirv), expected);
    }
}

TEST(ShaderCompiler, AVertexStageWithAnExtraOutputPassesBothChecks) {
    Compiled ref_vs = compile(sc::obrynth, sc::vertex, reference_vertex);
    Compiled ref_fs = compile(sc::obrynth, sc::fragment, reference_fragment);
    Compiled vs =
        compile(sc::obrynth, sc::vertex,
                "#version 450\nlayout(location = 0) in vec3 position;\n"
                "layout(location = 0) out vec2 uv;\nlayout(location = 1) out vec4 tint;\n"
                "layout(location = 5) out float extra;\n"
                "void main() { uv = position.xy; tint = vec4(1); extra = 1.0; gl_Position = vec4(position, "
                "1); }\n");
    ASSERT_EQ(vs.diagnostic, "");
    EXPECT_EQ(check(false, ref_vs.spirv, vs.spirv), "");
    EXPECT_EQ(check(true, vs.spirv, ref_fs.spirv), "");
}

TEST(ShaderCompiler, TheLinkCheckNamesALocationTheVertexStageDoesNotWriteAlike) {
    Compiled fs = compile(sc::obrynth, sc::fragment, reference_fragment);
    Compiled vs =
        compile(sc::obrynth, sc::vertex,
                "#version 450\nlayout(location = 0) out vec2 uv;\nlayout(location = 1) out vec3 tint;\n"
                "void main() { uv = vec2(0); tint = vec3(1); gl_Position = vec4(0); }\n");
    ASSERT_EQ(vs.diagnostic, "");
    EXPECT_EQ(
        check(true, vs.spirv, fs.spirv),
        "mod/device.glsl: the fragment stage reads location 1, which the vertex stage doesn't write alike");
}

TEST(ShaderCompiler, WordsThatAreNotSpirvGiveTheReadersErrorAfterTheName) {
    std::vector<std::uint32_t> junk = {1, 2, 3, 4, 5, 6};
    Compiled fs = compile(sc::obrynth, sc::fragment, reference_fragment);
    std::string d = check(false, fs.spirv, junk);
    EXPECT_EQ(d.rfind("mod/device.glsl: ", 0), 0u) << d;
    EXPECT_GT(d.size(), std::string("mod/device.glsl: ").size());
}

// --- the compiled-shader cache

class ShaderCacheTest : public ::testing::Test {
protected:
    sc::CompiledShader run(const std::vector<sc::ShaderPiece>& pieces,
                           std::string_view defines = "#define X 1\n",
                           std::string_view label = "test fragment") {
        auto r = sc::compileShader(cache_, label, sc::obrynth, sc::fragment, pieces, defines);
        EXPECT_TRUE(r.ok());
        return r ? *r : sc::CompiledShader{};
    }
    std::filesystem::path file(std::string_view label = "test fragment") const {
        return folder_ / sc::shaderCacheFileName(label);
    }
    std::vector<std::uint8_t> readFile(std::string_view label = "test fragment") const {
        std::ifstream in(file(label), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void writeFile(const std::vector<std::uint8_t>& bytes) const { test_support::writeFile(file(), bytes); }

    test_support::TempFolder dir_;
    const std::filesystem::path folder_ = dir_.path();
    sc::ShaderCache cache_{folder_, true};
};

const std::string cached_source =
    "#version 450\nlayout(location = 0) out vec4 c;\nvoid main() { c = vec4(X); }\n";

// Rewrites a cache file's Metal text and makes its payload hash right again: a call that
// returns the marker read the file instead of compiling.
std::vector<std::uint8_t> withMetal(const std::vector<std::uint8_t>& file, const std::string& metal);

TEST_F(ShaderCacheTest, TheFileNameIsTheLabelsSha256) {
    EXPECT_EQ(sc::shaderCacheFileName("abc"),
              "cache/shaders/ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad.bin");
    EXPECT_EQ(sc::shaderCacheFileName("mod/fx.glsl").size(), 82u);
}

TEST_F(ShaderCacheTest, ASecondCompileWithTheSameInputsReadsTheCache) {
    std::vector<sc::ShaderPiece> pieces = {{"a.glsl", cached_source, 1}};
    sc::CompiledShader first = run(pieces);
    ASSERT_TRUE(first.compiled) << first.message;
    std::vector<std::uint8_t> bytes = readFile();
    ASSERT_GE(bytes.size(), 60u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "OBSH");
    EXPECT_EQ(bytes.size(), 56 + 4 + first.spirv.size() * 4 + first.metal.size());

    sc::CompiledShader second = run(pieces);
    EXPECT_EQ(second.spirv, first.spirv);
    EXPECT_EQ(second.metal, first.metal);

    writeFile(withMetal(bytes, "marker"));
    EXPECT_EQ(run(pieces).metal, "marker");
    // The piece's first line is not part of the key.
    pieces[0].first_line = 7;
    EXPECT_EQ(run(pieces).metal, "marker");
}

TEST_F(ShaderCacheTest, AnyChangedInputRecompilesAndRewritesTheFile) {
    const std::vector<sc::ShaderPiece> pieces = {{"a.glsl", cached_source, 1}};
    ASSERT_TRUE(run(pieces).compiled);
    const std::vector<std::uint8_t> original = readFile();
    std::string changed_text = cached_source;
    changed_text[changed_text.find("{ c") + 1] = '\t';
    struct Case {
        const char* what;
        std::vector<sc::ShaderPiece> pieces;
        std::string defines;
    };
    const Case cases[] = {
        {"one byte of the text", {{"a.glsl", changed_text, 1}}, "#define X 1\n"},
        {"the defines", pieces, "#define X 2\n"},
        {"a piece's name", {{"b.glsl", cached_source, 1}}, "#define X 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(withMetal(original, "marker"));
        sc::CompiledShader out = run(c.pieces, c.defines);
        EXPECT_TRUE(out.compiled);
        EXPECT_NE(out.metal, "marker");
        std::vector<std::uint8_t> now = readFile();
        EXPECT_FALSE(std::equal(now.begin() + 8, now.begin() + 40, original.begin() + 8));
    }
    writeFile(withMetal(original, "marker"));
    auto other_stage = sc::compileShader(
        cache_, "test fragment", sc::obrynth, sc::vertex,
        {{{"a.glsl", "#version 450\nvoid main() { gl_Position = vec4(X); }\n", 1}}}, "#define X 1\n");
    ASSERT_TRUE(other_stage.ok());
    EXPECT_TRUE(other_stage->compiled) << other_stage->message;
    EXPECT_NE(other_stage->metal, "marker");
}

TEST_F(ShaderCacheTest, ADamagedOrForeignFileIsCompiledAfreshAndReplaced) {
    const std::vector<sc::ShaderPiece> pieces = {{"a.glsl", cached_source, 1}};
    sc::CompiledShader good = run(pieces);
    const std::vector<std::uint8_t> original = readFile();
    auto flipped = original;
    flipped[70] ^= 0x40;
    auto cut = original;
    cut.resize(cut.size() - 3);
    auto other_magic = withMetal(original, "marker");
    other_magic[0] = 'X';
    auto other_version = withMetal(original, "marker");
    other_version[4] = 2;
    const std::vector<std::uint8_t> damaged[] = {flipped, cut, other_magic, other_version, {1, 2, 3}};
    for (const auto& bytes : damaged) {
        writeFile(bytes);
        sc::CompiledShader out = run(pieces);
        EXPECT_EQ(out.spirv, good.spirv);
        EXPECT_EQ(out.metal, good.metal);
        EXPECT_EQ(readFile(), original);
    }
}

TEST_F(ShaderCacheTest, SourceChecksRefuseBeforeTheCompiler) {
    std::string exactly(sc::max_piece_bytes, ' ');
    exactly.replace(0, cached_source.size(), cached_source);
    EXPECT_TRUE(run({{"big.glsl", exactly, 1}}).compiled);
    std::string over = exactly + " ";
    EXPECT_EQ(run({{"big.glsl", over, 1}}).message, "big.glsl: shader source exceeds 1MiB");
    const std::string nul_message = "shader source and filename cannot contain NUL";
    EXPECT_EQ(run({{"a.glsl", std::string("void\0main", 9), 1}}).message, nul_message);
    EXPECT_EQ(run({{std::string("a\0b", 3), cached_source, 1}}).message, nul_message);
    EXPECT_EQ(run({{"a.glsl", cached_source, 1}}, std::string_view("#define X 1\n\0", 13)).message,
              nul_message);
}

namespace {

// Macros that each double the one before, `levels` of them, and a use of the last.
std::string doubling(int levels, std::string_view use = "") {
    std::string text = "#define A0 1.0+\n";
    for (int i = 1; i <= levels; ++i) text += fmt::format("#define A{} A{} A{}\n", i, i - 1, i - 1);
    return text + fmt::format("float f() {{ return {}{}; }}\n", use.empty() ? fmt::format("A{}", levels) : std::string(use), " 0.0");
}

}  // namespace

// The macros' expansion is bounded before the compiler runs: what expands past the cap, and what
// the bound can't follow, is refused with the reason; what stays small passes.
TEST(ShaderExpansion, MacrosAreBoundedBeforeTheCompilerExpandsThem) {
    std::string nested = "#define D(x) (x + x)\nfloat f() { return ";
    for (int i = 0; i < 22; ++i) nested += "D(";
    nested += "1.0" + std::string(22, ')') + "; }\n";
    std::string deep = "#define I(x) x\nfloat f() { return ";
    for (std::size_t i = 0; i <= sc::max_macro_nesting; ++i) deep += "I(";
    deep += "1.0" + std::string(sc::max_macro_nesting + 1, ')') + "; }\n";
    // Definitions and uses by the ten thousand: each name is worked out once.
    std::string many_definitions;
    for (int i = 0; i < 20000; ++i) many_definitions += "#define A 1.0\n";
    for (int i = 0; i < 20000; ++i) many_definitions += "A+";
    std::string parameters = "p0";
    for (int i = 1; i <= 64; ++i) parameters += ", p" + std::to_string(i);
    struct Case {
        const char* what;
        std::string text;
        std::optional<std::string> refusal;
    };
    const Case cases[] = {
        {"no macros", "void main() {}\n", std::nullopt},
        {"a few doublings", doubling(10), std::nullopt},
        {"many doublings, unused", doubling(40, "A3"), std::nullopt},
        {"many doublings", doubling(40), "its macros would expand past 4MiB"},
        {"just within the cap", doubling(19), std::nullopt},
        {"just past the cap", doubling(20), "its macros would expand past 4MiB"},
        {"a call's doubled arguments", nested, "its macros would expand past 4MiB"},
        {"every definition counts", "#if 0\n" + doubling(30, "1.0") + "#endif\n#define A30 1.0\nfloat g = A30;\n",
         "its macros would expand past 4MiB"},
        {"a name inside itself", "#define foo foo + 1\nfloat g = foo;\n", std::nullopt},
        {"names in a loop", "#define A B\n#define B A\nfloat g = A;\n", "its macro A reaches itself through other macros"},
        {"pasting", "#define P(a, b) a ## b\n", "its macro P pastes or quotes tokens, which can't be bounded"},
        {"a function-like name not called", "#define F(x) x x\n#define G F\nfloat g = G(1.0);\n",
         "its function-like macro F is named without being called"},
        {"a parameter called", "#define F(x) x x\n#define C(f) f(1.0)\nfloat g = C(F);\n",
         "its function-like macro F is named without being called"},
        {"calls nested too deep", deep, "its macros nest deeper than 256"},
        {"many definitions of one name, used often", many_definitions, std::nullopt},
        {"too many parameters", "#define F(" + parameters + ") 1\n", "its macro F takes more than 64 parameters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sc::expansionRefusal(c.text), c.refusal);
    }
}

TEST_F(ShaderCacheTest, AShaderWhoseMacrosExpandPastTheCapIsRefusedBeforeTheCompiler) {
    const sc::CompiledShader refused = run({{"mod/fx.glsl", "#version 450\n" + doubling(40), 1}});
    EXPECT_FALSE(refused.compiled);
    EXPECT_EQ(refused.message, "mod/fx.glsl: its macros would expand past 4MiB");
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(ShaderCacheTest, LaterPiecesKeepTheirFilesLineNumbers) {
    const std::vector<sc::ShaderPiece> pieces = {
        {"a.glsl", "#version 450\nlayout(location = 0) out vec4 c;\n", 1},
        {"b.glsl", "float f() { return 1.0; }", 1},
        {"c.glsl", "void main() {\n  c = oops;\n}\n", 10},
    };
    sc::CompiledShader out = run(pieces);
    EXPECT_FALSE(out.compiled);
    EXPECT_NE(out.message.find("c.glsl:11"), std::string::npos) << out.message;
}

TEST_F(ShaderCacheTest, AFailedCompileLeavesNoFile) {
    sc::CompiledShader out = run({{"a.glsl", "#version 450\nvoid main() { broken }\n", 1}});
    EXPECT_FALSE(out.compiled);
    EXPECT_FALSE(out.message.empty());
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(ShaderCacheTest, ACacheThatCannotBeWrittenStillGivesTheCompiledStage) {
    std::ofstream(folder_ / "cache") << "a file where the folder should be";
    const test_support::LogCapture log;
    sc::CompiledShader out = run({{"a.glsl", cached_source, 1}});
    EXPECT_TRUE(out.compiled);
    EXPECT_FALSE(out.spirv.empty());
    EXPECT_EQ(log.text(), "warning(shaders): can't keep the compiled shader test fragment in cache/shaders: "
                     "NotDir\n");
}

TEST_F(ShaderCacheTest, ADisabledCacheIsNeitherReadNorWritten) {
    cache_.enabled = false;
    EXPECT_TRUE(run({{"a.glsl", cached_source, 1}}).compiled);
    EXPECT_FALSE(std::filesystem::exists(folder_ / "cache"));
}

std::vector<std::uint8_t> withMetal(const std::vector<std::uint8_t>& file, const std::string& metal) {
    core::ByteReader r(file);
    EXPECT_TRUE(r.seek(56).ok());
    std::uint32_t spirv_bytes = *r.u32();
    std::vector<std::uint8_t> payload(file.begin() + 56, file.begin() + 60 + spirv_bytes);
    payload.insert(payload.end(), metal.begin(), metal.end());
    core::ByteWriter w;
    w.bytes(std::span(file.data(), 40));
    w.u64(XXH3_64bits(payload.data(), payload.size()));
    w.u64(payload.size());
    w.bytes(payload);
    return w.take();
}

}  // namespace
