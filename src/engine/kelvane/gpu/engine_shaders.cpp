#include "engine/kelvane/gpu/engine_shaders.h"

#include <new>

#include "core/bytes.h"
#include "core/log.h"
#include "shader_compiler/shader_source.h"

namespace engine {

namespace gpu = platform::gpu;
namespace sc = shader_compiler;

namespace {

constexpr std::uint64_t max_replacement_bytes = 256ull << 20;

void warn(const std::string& text) { core::logMessage(core::LogLevel::warning, "shaders", text); }

const char* stageName(sc::Stage stage) { return stage == sc::vertex ? "vertex" : "fragment"; }

bool equalsFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

std::optional<std::size_t> findFile(const formats::ModSource& source, std::string_view name) {
    for (std::size_t i = 0; i < source.fileCount(); ++i) {
        const std::string& file = source.kind == formats::ModSource::Kind::folder ? source.file_names[i]
                                                                                   : source.archive.entries[i].name;
        if (equalsFolded(file, name)) return i;
    }
    return std::nullopt;
}

std::shared_ptr<const std::string> keep(const core::Bytes& bytes) {
    return std::make_shared<const std::string>(bytes.begin(), bytes.end());
}

struct Found {
    const formats::ModSource* mod = nullptr;
    std::shared_ptr<const std::string> text;
};

// The latest loaded mod's readable copy of `file`; none when no mod has one that reads.
Result<Found> findReplacement(std::span<const formats::ModSource> mods, std::string_view file) {
    for (std::size_t m = mods.size(); m-- > 0;) {
        const auto index = findFile(mods[m], file);
        if (!index) continue;
        auto read = formats::readSourceEntryUnder(mods[m], *index, max_replacement_bytes);
        if (!read) {
            if (read.error() == Error::OutOfMemory) return Error::OutOfMemory;
            warn(mods[m].name + "/" + std::string(file) + " is left out: it can't be read: " + std::string(errorName(read.error())));
            continue;
        }
        return Found{&mods[m], keep(*read)};
    }
    return Found{};
}

}  // namespace

sc::ShaderPiece engineSource(EngineShader which) {
    const EmbeddedShader& s = embeddedShader(which);
    return {std::string(s.file_name), s.text, 1};
}

sc::ShaderPiece engineColorPiece() { return {"color.glsl", embeddedColorText(), 1}; }

DeviceSourceSplit splitDeviceSource(const sc::ShaderPiece& source, const sc::ShaderPiece& color) {
    DeviceSourceSplit split;
    std::vector<sc::ShaderPiece> pieces = sc::cutAtColorInclude(source, color);
    sc::ShaderPiece& last = pieces.back();
    const auto marker = sc::findWholeLine(last.text, mod_functions_line);
    if (!marker) return split;
    split.tail = {last.name, last.text.substr(*marker + mod_functions_line.size()),
                  last.first_line + sc::countLineFeeds(last.text.substr(0, *marker))};
    last.text = last.text.substr(0, *marker);
    split.head_count = std::uint32_t(pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) split.head[i] = pieces[i];
    split.valid = true;
    return split;
}

DeviceSourceSplit engineDeviceSplit() { return splitDeviceSource(engineSource(EngineShader::device), engineColorPiece()); }

Result<std::optional<sc::CompiledShader>> compileEngineShaders(const sc::ShaderCache& cache, sc::Stage stage,
                                                               const sc::ShaderPiece& source,
                                                               const sc::ShaderPiece& color) {
    try {
        const std::vector<sc::ShaderPiece> pieces = sc::cutAtColorInclude(source, color);
        const std::string label = source.name + " " + stageName(stage);
        OBR_TRY(sc::CompiledShader compiled,
                sc::compileShader(cache, label, sc::obrynth, stage, pieces,
                                  stage == sc::vertex ? "#define VERTEX\n" : "#define FRAGMENT\n"));
        if (compiled.compiled) return std::optional<sc::CompiledShader>(std::move(compiled));
        std::string message = compiled.message;
        while (!message.empty() && message.back() == '\n') message.pop_back();
        warn(source.name + " is left out, and Obrynth's own draws: its " + stageName(stage) +
             " stage doesn't compile: " + message);
        return std::optional<sc::CompiledShader>();
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
}

namespace {

// The checker's diagnostic; OutOfMemory when it gave no result.
Result<std::string> diagnosticOf(sc::Result* result) {
    if (!result) return Error::OutOfMemory;
    std::string text = sc::obrynth_shader_diagnostic(result);
    sc::obrynth_shader_free(result);
    return text;
}

// Tries one mod's replacement of `which`; fills `out` when it passes.
Result<void> tryReplacement(const sc::ShaderCache& cache, EngineShader which, const Found& found,
                            ShaderReplacement& out, DeviceSourceSplit& split) {
    const std::string file(embeddedShader(which).file_name);
    const std::string label = found.mod->name + "/" + file;
    sc::ShaderPiece color = engineColorPiece();
    std::shared_ptr<const std::string> color_text;
    auto own_color = formats::readSourceFile(*found.mod, "color.glsl");
    if (!own_color) {
        if (own_color.error() == Error::OutOfMemory) return Error::OutOfMemory;
        warn(found.mod->name + "/color.glsl is left out: it can't be read: " + std::string(errorName(own_color.error())));
    } else if (*own_color) {
        color_text = keep(**own_color);
        color = {found.mod->name + "/color.glsl", *color_text, 1};
    }
    const sc::ShaderPiece source{label, *found.text, 1};
    // A mod's shader that runs the compiler or a check out of memory is left out like any other
    // that fails; the run goes on with the engine's own.
    auto outOfMemory = [&](sc::Stage stage) {
        warn(label + " is left out, and Obrynth's own draws: its " + stageName(stage) + " stage ran out of memory");
        return Result<void>();
    };
    ShaderReplacement made;
    for (sc::Stage stage : {sc::vertex, sc::fragment}) {
        auto compiled = compileEngineShaders(cache, stage, source, color);
        if (!compiled) return outOfMemory(stage);
        auto& replacement = *compiled;
        if (!replacement) return {};
        OBR_TRY(auto own, compileEngineShaders(cache, stage, engineSource(which), engineColorPiece()));
        if (!own) {
            warn(label + " is left out: Obrynth's own " + file + " doesn't compile at runtime");
            return {};
        }
        auto checked = diagnosticOf(sc::obrynth_check_replacement(label.c_str(), own->spirv.data(), own->spirv.size(),
                                                                  replacement->spirv.data(), replacement->spirv.size()));
        if (!checked) return outOfMemory(stage);
        const std::string& misfit = *checked;
        if (!misfit.empty()) {
            warn(label + " is left out, and Obrynth's own draws: its " + stageName(stage) +
                 " stage doesn't fit: " + misfit);
            return {};
        }
        ReplacementStage& kept = stage == sc::vertex ? made.vertex : made.fragment;
        kept.spirv = std::move(replacement->spirv);
        kept.metal = std::move(replacement->metal);
    }
    auto linked = diagnosticOf(sc::obrynth_check_link(label.c_str(), made.vertex.spirv.data(), made.vertex.spirv.size(),
                                                      made.fragment.spirv.data(), made.fragment.spirv.size()));
    if (!linked) return outOfMemory(sc::fragment);
    const std::string& unlinked = *linked;
    if (!unlinked.empty()) {
        warn(label + " is left out, and Obrynth's own draws: its fragment stage doesn't fit: " + unlinked);
        return {};
    }
    made.present = true;
    out = std::move(made);
    core::logMessage(core::LogLevel::info, "shaders", label + " replaces Obrynth's " + file);
    if (which == EngineShader::device) {
        DeviceSourceSplit replaced = splitDeviceSource(source, color);
        replaced.texts = {found.text};
        if (color_text) replaced.texts.push_back(color_text);
        if (!replaced.valid)
            warn("the mods' surface and lighting functions draw nothing: " + label + " has no line // mod_functions");
        split = std::move(replaced);
    }
    return {};
}

}  // namespace

Result<FoundReplacements> findShaderReplacements(const sc::ShaderCache& cache, std::span<const formats::ModSource> mods) {
    try {
        FoundReplacements found;
        found.split = engineDeviceSplit();
        for (int s = 0; s < engine_shader_count; ++s) {
            const EngineShader which = EngineShader(s);
            OBR_TRY(Found replacement, findReplacement(mods, embeddedShader(which).file_name));
            if (!replacement.mod) continue;
            OBR_TRY_VOID(tryReplacement(cache, which, replacement, found.table[s], found.split));
        }
        return found;
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
}

StageCode engineStageCode(EngineShader which, gpu::ShaderStage stage, const ShaderReplacements& table) {
    const ShaderReplacement& r = table[std::size_t(which)];
    if (r.present) {
        const ReplacementStage& s = stage == gpu::ShaderStage::vertex ? r.vertex : r.fragment;
        return {s.spirv, s.metal};
    }
    const EmbeddedStage& e = stage == gpu::ShaderStage::vertex ? embeddedShader(which).vertex : embeddedShader(which).fragment;
    return {e.spirv, e.metal};
}

void logNoShaderFormat() {
    core::logMessage(core::LogLevel::error, "gpu", "the GPU takes neither SPIR-V nor Metal's shaders");
}

Result<void> chooseShaderFormat(Gpu& g, std::uint32_t formats) {
    if (formats & gpu::shader_format_spirv) {
        g.spirv = true;
    } else if (formats & gpu::shader_format_msl) {
        g.spirv = false;
    } else {
        logNoShaderFormat();
        return Error::Sdl;
    }
    return {};
}

Result<void> makeEngineShaders(Gpu& g, const ShaderReplacements& table) {
    g.bloom_vertex_code = engineStageCode(EngineShader::bloom, gpu::ShaderStage::vertex, table);
    g.bloom_fragment_code = engineStageCode(EngineShader::bloom, gpu::ShaderStage::fragment, table);
    g.shadow_vertex_code = engineStageCode(EngineShader::shadow, gpu::ShaderStage::vertex, table);
    g.shadow_fragment_code = engineStageCode(EngineShader::shadow, gpu::ShaderStage::fragment, table);
    auto vertex = makeStageShader(g, engineStageCode(EngineShader::device, gpu::ShaderStage::vertex, table),
                                  gpu::ShaderStage::vertex, 0, 1);
    if (!vertex) {
        logSdlError(vertex.failure());
        return Error::Sdl;
    }
    auto fragment = makeStageShader(g, engineStageCode(EngineShader::device, gpu::ShaderStage::fragment, table),
                                    gpu::ShaderStage::fragment, device_fragment_samplers,
                                    device_fragment_uniforms);
    if (!fragment) {
        logSdlError(fragment.failure());
        gpu::releaseShader(g.device, *vertex);
        return Error::Sdl;
    }
    g.device_vertex_shader = *vertex;
    g.device_fragment_shader = *fragment;
    return {};
}

}  // namespace engine
