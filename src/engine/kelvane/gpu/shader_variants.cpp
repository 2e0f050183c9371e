#include "engine/kelvane/gpu/shader_variants.h"

#include <new>

namespace engine {

namespace gpu = platform::gpu;
namespace sc = shader_compiler;

namespace {

constexpr std::size_t label_room = 512;  // with its NUL, as the cache's labels are kept

}  // namespace

std::string variantLabel(const DeviceSourceSplit& split, const ModFunction* lighting, const ModFunction* surface) {
    std::string label = "variant " + split.tail.name + " " + (lighting ? lighting->label : "-") + " " +
                        (surface ? surface->label : "-");
    if (label.size() >= label_room) return "variant";
    return label;
}

Result<sc::CompiledShader> compileVariantFragment(const sc::ShaderCache& cache, const DeviceSourceSplit& split,
                                                  const ModFunction* lighting, const ModFunction* surface) {
    try {
        std::vector<sc::ShaderPiece> pieces(split.head.begin(), split.head.begin() + split.head_count);
        for (const ModFunction* f : {lighting, surface})
            if (f) pieces.insert(pieces.end(), f->pieces.begin(), f->pieces.end());
        pieces.push_back(split.tail);
        std::string defines = "#define FRAGMENT\n";
        if (lighting) defines += "#define MOD_LIGHTING\n";
        if (surface) defines += "#define MOD_SURFACE\n";
        return sc::compileShader(cache, variantLabel(split, lighting, surface), sc::obrynth, sc::fragment, pieces,
                                 defines);
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
}

Result<void> makeVariantShader(Gpu& g, std::uint16_t id, const sc::CompiledShader& compiled) {
    const StageCode code{compiled.spirv, compiled.metal};
    auto made = makeStageShader(g, code, gpu::ShaderStage::fragment, device_fragment_samplers,
                                device_fragment_uniforms);
    if (!made) {
        logSdlError(made.failure());
        return Error::Sdl;
    }
    try {
        // The pipelines made with a shader kept before would go on drawing with it.
        if (g.variant_shaders.count(id)) releaseVariantObjects(g, id);
        g.variant_shaders[id] = *made;
    } catch (const std::bad_alloc&) {
        gpu::releaseShader(g.device, *made);
        return Error::OutOfMemory;
    }
    return {};
}

void releaseVariantObjects(Gpu& g, std::uint16_t id) {
    if (id == 0) return;  // never a registered function's: the device shader's own pipelines
    for (auto it = g.pipelines.begin(); it != g.pipelines.end();) {
        if (it->first.variant == id) {
            gpu::releaseGraphicsPipeline(g.device, it->second);
            it = g.pipelines.erase(it);
        } else {
            ++it;
        }
    }
    const auto shader = g.variant_shaders.find(id);
    if (shader == g.variant_shaders.end()) return;
    gpu::releaseShader(g.device, shader->second);
    g.variant_shaders.erase(shader);
}

}  // namespace engine
