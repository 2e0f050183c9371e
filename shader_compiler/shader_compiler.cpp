// glslang turns the GLSL into SPIR-V; SPIRV-Cross reflects on the words and writes Metal's
// shading language. Every library failure becomes a diagnostic; running out of memory gives no
// Result at all. This file's text is part of the compiled-shader cache's key.
#include "shader_compiler/shader_compiler.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_cross_c.h>

#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace shader_compiler {

struct Result {
    std::vector<std::uint32_t> spirv;
    std::string metal;
    std::string diagnostic;
};

namespace {

std::mutex compile_lock;

// glslang's process state lives exactly as long as one compile.
struct GlslangProcess {
    bool ok = glslang::InitializeProcess();
    ~GlslangProcess() {
        if (ok) glslang::FinalizeProcess();
    }
};

struct SpvcContext {
    spvc_context ctx = nullptr;
    SpvcContext() {
        if (spvc_context_create(&ctx) != SPVC_SUCCESS) ctx = nullptr;
    }
    ~SpvcContext() {
        if (ctx) spvc_context_destroy(ctx);
    }
    std::string lastError() const {
        const char* text = ctx ? spvc_context_get_last_error_string(ctx) : nullptr;
        return text && *text ? text : "SPIRV-Cross failed";
    }
};

// What one reflection knows of a shader, in the terms the checks compare.
struct Reflection {
    spvc_compiler compiler = nullptr;
    const spvc_reflected_resource* lists[15] = {};
    std::size_t counts[15] = {};
    const spvc_reflected_builtin_resource* builtin_inputs = nullptr;
    std::size_t builtin_input_count = 0;
    const spvc_reflected_builtin_resource* builtin_outputs = nullptr;
    std::size_t builtin_output_count = 0;

    std::size_t count(spvc_resource_type t) const { return counts[t]; }
    const spvc_reflected_resource& at(spvc_resource_type t, std::size_t i) const {
        return lists[t][i];
    }
};

// Empty on success, else SPIRV-Cross's error text.
std::optional<std::string> reflect(const SpvcContext& sc, spvc_backend backend,
                                   const std::uint32_t* words, std::size_t count,
                                   Reflection& out) {
    spvc_parsed_ir ir = nullptr;
    if (spvc_context_parse_spirv(sc.ctx, words, count, &ir) != SPVC_SUCCESS) return sc.lastError();
    if (spvc_context_create_compiler(sc.ctx, backend, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP,
                                     &out.compiler) != SPVC_SUCCESS)
        return sc.lastError();
    spvc_resources resources = nullptr;
    if (spvc_compiler_create_shader_resources(out.compiler, &resources) != SPVC_SUCCESS)
        return sc.lastError();
    for (int t = SPVC_RESOURCE_TYPE_UNIFORM_BUFFER; t <= SPVC_RESOURCE_TYPE_SHADER_RECORD_BUFFER; ++t) {
        // Ray queries are not a resource list of their own; they come as acceleration structures.
        if (t == SPVC_RESOURCE_TYPE_RAY_QUERY) continue;
        if (spvc_resources_get_resource_list_for_type(resources, spvc_resource_type(t),
                                                      &out.lists[t], &out.counts[t]) != SPVC_SUCCESS)
            return sc.lastError();
    }
    if (spvc_resources_get_builtin_resource_list_for_type(
            resources, SPVC_BUILTIN_RESOURCE_TYPE_STAGE_INPUT, &out.builtin_inputs,
            &out.builtin_input_count) != SPVC_SUCCESS ||
        spvc_resources_get_builtin_resource_list_for_type(
            resources, SPVC_BUILTIN_RESOURCE_TYPE_STAGE_OUTPUT, &out.builtin_outputs,
            &out.builtin_output_count) != SPVC_SUCCESS)
        return sc.lastError();
    return std::nullopt;
}

unsigned decoration(spvc_compiler c, SpvId id, SpvDecoration d) {
    return spvc_compiler_has_decoration(c, id, d) ? spvc_compiler_get_decoration(c, id, d) : 0;
}

std::string place(spvc_compiler c, SpvId id) {
    return "set " + std::to_string(decoration(c, id, SpvDecorationDescriptorSet)) + ", binding " +
           std::to_string(decoration(c, id, SpvDecorationBinding));
}

bool sameArrays(spvc_type a, spvc_type b) {
    unsigned n = spvc_type_get_num_array_dimensions(a);
    if (n != spvc_type_get_num_array_dimensions(b)) return false;
    for (unsigned i = 0; i < n; ++i) {
        if (spvc_type_get_array_dimension(a, i) != spvc_type_get_array_dimension(b, i)) return false;
    }
    return true;
}

bool sameValue(spvc_compiler ca, spvc_type_id ta, spvc_compiler cb, spvc_type_id tb) {
    spvc_type a = spvc_compiler_get_type_handle(ca, ta);
    spvc_type b = spvc_compiler_get_type_handle(cb, tb);
    return spvc_type_get_basetype(a) == spvc_type_get_basetype(b) &&
           spvc_type_get_bit_width(a) == spvc_type_get_bit_width(b) &&
           spvc_type_get_vector_size(a) == spvc_type_get_vector_size(b) &&
           spvc_type_get_columns(a) == spvc_type_get_columns(b) && sameArrays(a, b);
}

spvc_basetype sampledBase(spvc_compiler c, spvc_type image) {
    return spvc_type_get_basetype(spvc_compiler_get_type_handle(c, spvc_type_get_image_sampled_type(image)));
}

bool sameImage(spvc_compiler ca, spvc_type_id ta, spvc_compiler cb, spvc_type_id tb) {
    spvc_type a = spvc_compiler_get_type_handle(ca, ta);
    spvc_type b = spvc_compiler_get_type_handle(cb, tb);
    return spvc_type_get_image_dimension(a) == spvc_type_get_image_dimension(b) &&
           spvc_type_get_image_arrayed(a) == spvc_type_get_image_arrayed(b) &&
           spvc_type_get_image_is_depth(a) == spvc_type_get_image_is_depth(b) &&
           spvc_type_get_image_multisampled(a) == spvc_type_get_image_multisampled(b) &&
           sameArrays(a, b) && sampledBase(ca, a) == sampledBase(cb, b);
}

// Resource kinds that neither a post effect nor a replacement may use: the engine binds only
// combined textures and uniform blocks.
constexpr spvc_resource_type unbound_kinds[] = {
    SPVC_RESOURCE_TYPE_STORAGE_BUFFER,         SPVC_RESOURCE_TYPE_STORAGE_IMAGE,
    SPVC_RESOURCE_TYPE_SUBPASS_INPUT,          SPVC_RESOURCE_TYPE_PUSH_CONSTANT,
    SPVC_RESOURCE_TYPE_ATOMIC_COUNTER,         SPVC_RESOURCE_TYPE_SEPARATE_IMAGE,
    SPVC_RESOURCE_TYPE_SEPARATE_SAMPLERS,      SPVC_RESOURCE_TYPE_ACCELERATION_STRUCTURE,
    SPVC_RESOURCE_TYPE_SHADER_RECORD_BUFFER,
};

bool usesUnboundKind(const Reflection& r) {
    for (spvc_resource_type t : unbound_kinds) {
        if (r.count(t) != 0) return true;
    }
    return false;
}

bool hasSpecConstants(spvc_compiler c) {
    const spvc_specialization_constant* constants = nullptr;
    std::size_t n = 0;
    spvc_compiler_get_specialization_constants(c, &constants, &n);
    return n != 0;
}

bool isFloatVector(spvc_compiler c, spvc_type_id id, unsigned size) {
    spvc_type t = spvc_compiler_get_type_handle(c, id);
    return spvc_type_get_basetype(t) == SPVC_BASETYPE_FP32 && spvc_type_get_vector_size(t) == size &&
           spvc_type_get_columns(t) == 1 && spvc_type_get_num_array_dimensions(t) == 0;
}

const char* vectorType(spvc_compiler c, const spvc_reflected_resource& r, unsigned size) {
    if (!isFloatVector(c, r.type_id, size)) return "post-effect interface has the wrong vector type";
    if (!spvc_compiler_has_decoration(c, r.id, SpvDecorationLocation) ||
        spvc_compiler_get_decoration(c, r.id, SpvDecorationLocation) != 0 ||
        spvc_compiler_has_decoration(c, r.id, SpvDecorationComponent) ||
        spvc_compiler_has_decoration(c, r.id, SpvDecorationIndex))
        return "post-effect input and output must use location 0";
    return nullptr;
}

// The post effects' interface; nullptr when the shader fits it.
const char* check(const Reflection& r) {
    spvc_compiler c = r.compiler;
    if (usesUnboundKind(r)) return "post effects only support combined textures and one uniform block";
    if (hasSpecConstants(c)) return "post effects do not support specialization constants";
    if (r.count(SPVC_RESOURCE_TYPE_STAGE_INPUT) != 1 || r.count(SPVC_RESOURCE_TYPE_STAGE_OUTPUT) != 1)
        return "post effects need one vec2 input and one vec4 output";
    if (const char* m = vectorType(c, r.at(SPVC_RESOURCE_TYPE_STAGE_INPUT, 0), 2)) return m;
    if (const char* m = vectorType(c, r.at(SPVC_RESOURCE_TYPE_STAGE_OUTPUT, 0), 4)) return m;
    if (r.builtin_output_count != 0) return "post effects cannot write built-in outputs";
    for (std::size_t i = 0; i < r.builtin_input_count; ++i) {
        if (r.builtin_inputs[i].builtin != SpvBuiltInFragCoord)
            return "post effects only support gl_FragCoord as a built-in input";
    }
    if (r.count(SPVC_RESOURCE_TYPE_SAMPLED_IMAGE) > texture_slots ||
        r.count(SPVC_RESOURCE_TYPE_UNIFORM_BUFFER) > 1)
        return "post effects support at most two textures and one uniform block";
    bool taken[texture_slots] = {};
    for (std::size_t i = 0; i < r.count(SPVC_RESOURCE_TYPE_SAMPLED_IMAGE); ++i) {
        const spvc_reflected_resource& s = r.at(SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, i);
        spvc_type t = spvc_compiler_get_type_handle(c, s.type_id);
        unsigned binding = decoration(c, s.id, SpvDecorationBinding);
        bool fits = spvc_compiler_has_decoration(c, s.id, SpvDecorationDescriptorSet) &&
                    spvc_compiler_has_decoration(c, s.id, SpvDecorationBinding) &&
                    decoration(c, s.id, SpvDecorationDescriptorSet) == texture_set &&
                    binding < texture_slots && spvc_type_get_num_array_dimensions(t) == 0 &&
                    spvc_type_get_image_dimension(t) == SpvDim2D && !spvc_type_get_image_arrayed(t) &&
                    !spvc_type_get_image_multisampled(t) && !spvc_type_get_image_is_depth(t) &&
                    sampledBase(c, t) == SPVC_BASETYPE_FP32;
        if (!fits) return "post-effect textures must be float sampler2D at set 2, binding 0 or 1";
        if (taken[binding]) return "post-effect texture bindings must be unique";
        taken[binding] = true;
    }
    for (std::size_t i = 0; i < r.count(SPVC_RESOURCE_TYPE_UNIFORM_BUFFER); ++i) {
        const spvc_reflected_resource& u = r.at(SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, i);
        spvc_type outer = spvc_compiler_get_type_handle(c, u.type_id);
        spvc_type block = spvc_compiler_get_type_handle(c, u.base_type_id);
        std::size_t size = 0;
        spvc_compiler_get_declared_struct_size(c, block, &size);
        bool fits = spvc_compiler_has_decoration(c, u.id, SpvDecorationDescriptorSet) &&
                    spvc_compiler_has_decoration(c, u.id, SpvDecorationBinding) &&
                    decoration(c, u.id, SpvDecorationDescriptorSet) == uniform_set &&
                    decoration(c, u.id, SpvDecorationBinding) == 0 &&
                    spvc_type_get_num_array_dimensions(outer) == 0 &&
                    spvc_type_get_num_member_types(block) == uniform_vectors &&
                    size == uniform_vectors * vector_bytes;
        if (!fits) return "post-effect uniforms must be two vec4 fields at set 3, binding 0";
        for (unsigned m = 0; m < uniform_vectors; ++m) {
            unsigned offset = 0;
            spvc_compiler_type_struct_member_offset(c, block, m, &offset);
            if (!isFloatVector(c, spvc_type_get_member_type(block, m), 4) || offset != vector_bytes * m)
                return "post-effect uniforms must use the two-vec4 std140 layout";
        }
    }
    return nullptr;
}

unsigned location(spvc_compiler c, const spvc_reflected_resource& r) {
    return decoration(c, r.id, SpvDecorationLocation);
}

const spvc_reflected_resource* firstAtLocation(const Reflection& r, spvc_resource_type t, unsigned loc) {
    for (std::size_t i = 0; i < r.count(t); ++i) {
        if (location(r.compiler, r.at(t, i)) == loc) return &r.at(t, i);
    }
    return nullptr;
}

const spvc_reflected_resource* lastAtPlace(const Reflection& r, spvc_resource_type t, unsigned set,
                                           unsigned binding) {
    const spvc_reflected_resource* found = nullptr;
    for (std::size_t i = 0; i < r.count(t); ++i) {
        const spvc_reflected_resource& x = r.at(t, i);
        if (decoration(r.compiler, x.id, SpvDecorationDescriptorSet) == set &&
            decoration(r.compiler, x.id, SpvDecorationBinding) == binding)
            found = &x;
    }
    return found;
}

// Does the replacement fit where the engine draws the reference? Empty when it does.
std::string checkReplacement(const Reflection& ref, const Reflection& rep) {
    spvc_compiler rc = rep.compiler;
    if (usesUnboundKind(rep))
        return "it uses a kind of resource Obrynth doesn't bind: only textures and uniform blocks";
    if (hasSpecConstants(rc)) return "it uses specialization constants";
    for (std::size_t i = 0; i < rep.count(SPVC_RESOURCE_TYPE_SAMPLED_IMAGE); ++i) {
        const spvc_reflected_resource& s = rep.at(SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, i);
        const spvc_reflected_resource* theirs =
            lastAtPlace(ref, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, decoration(rc, s.id, SpvDecorationDescriptorSet),
                        decoration(rc, s.id, SpvDecorationBinding));
        if (!theirs) return "Obrynth binds no texture at " + place(rc, s.id);
        if (!sameImage(rc, s.type_id, ref.compiler, theirs->type_id))
            return "the texture at " + place(rc, s.id) + " isn't of the type Obrynth binds there";
    }
    for (std::size_t i = 0; i < rep.count(SPVC_RESOURCE_TYPE_UNIFORM_BUFFER); ++i) {
        const spvc_reflected_resource& u = rep.at(SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, i);
        const spvc_reflected_resource* theirs =
            lastAtPlace(ref, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, decoration(rc, u.id, SpvDecorationDescriptorSet),
                        decoration(rc, u.id, SpvDecorationBinding));
        if (!theirs) return "Obrynth binds no uniform block at " + place(rc, u.id);
        std::size_t size = 0, room = 0;
        spvc_compiler_get_declared_struct_size(rc, spvc_compiler_get_type_handle(rc, u.base_type_id), &size);
        spvc_compiler_get_declared_struct_size(
            ref.compiler, spvc_compiler_get_type_handle(ref.compiler, theirs->base_type_id), &room);
        if (size > room)
            return "the uniform block at " + place(rc, u.id) + " is " + std::to_string(size) +
                   " bytes, more than the " + std::to_string(room) + " Obrynth fills";
    }
    for (std::size_t i = 0; i < rep.count(SPVC_RESOURCE_TYPE_STAGE_INPUT); ++i) {
        const spvc_reflected_resource& in = rep.at(SPVC_RESOURCE_TYPE_STAGE_INPUT, i);
        unsigned loc = location(rc, in);
        const spvc_reflected_resource* theirs = firstAtLocation(ref, SPVC_RESOURCE_TYPE_STAGE_INPUT, loc);
        if (!theirs || !sameValue(rc, in.type_id, ref.compiler, theirs->type_id))
            return "Obrynth gives no input of its type at location " + std::to_string(loc);
    }
    for (std::size_t i = 0; i < ref.count(SPVC_RESOURCE_TYPE_STAGE_OUTPUT); ++i) {
        const spvc_reflected_resource& out = ref.at(SPVC_RESOURCE_TYPE_STAGE_OUTPUT, i);
        unsigned loc = location(ref.compiler, out);
        const spvc_reflected_resource* mine = firstAtLocation(rep, SPVC_RESOURCE_TYPE_STAGE_OUTPUT, loc);
        if (!mine || !sameValue(rc, mine->type_id, ref.compiler, out.type_id))
            return "it doesn't write the output at location " + std::to_string(loc) + " as Obrynth's does";
    }
    if (spvc_compiler_get_execution_model(rc) == SpvExecutionModelFragment) {
        for (std::size_t i = 0; i < rep.count(SPVC_RESOURCE_TYPE_STAGE_OUTPUT); ++i) {
            unsigned loc = location(rc, rep.at(SPVC_RESOURCE_TYPE_STAGE_OUTPUT, i));
            if (!firstAtLocation(ref, SPVC_RESOURCE_TYPE_STAGE_OUTPUT, loc))
                return "Obrynth draws into nothing at output location " + std::to_string(loc);
        }
    }
    for (std::size_t i = 0; i < rep.builtin_output_count; ++i) {
        bool known = false;
        for (std::size_t j = 0; j < ref.builtin_output_count && !known; ++j)
            known = ref.builtin_outputs[j].builtin == rep.builtin_outputs[i].builtin;
        if (!known) return "it writes a built-in output Obrynth's doesn't";
    }
    return {};
}

std::string checkLink(const Reflection& vs, const Reflection& fs) {
    for (std::size_t i = 0; i < fs.count(SPVC_RESOURCE_TYPE_STAGE_INPUT); ++i) {
        const spvc_reflected_resource& in = fs.at(SPVC_RESOURCE_TYPE_STAGE_INPUT, i);
        unsigned loc = location(fs.compiler, in);
        const spvc_reflected_resource* out = firstAtLocation(vs, SPVC_RESOURCE_TYPE_STAGE_OUTPUT, loc);
        if (!out || !sameValue(fs.compiler, in.type_id, vs.compiler, out->type_id))
            return "the fragment stage reads location " + std::to_string(loc) +
                   ", which the vertex stage doesn't write alike";
    }
    return {};
}

std::string named(const char* name, const std::string& text) {
    return std::string(name ? name : "") + ": " + text;
}

void compileInto(Result& result, Kind kind, Stage stage, int count, const char* const* names,
                 const char* const* texts, const std::int32_t* lengths, const char* preamble) {
    const char* first = count > 0 ? names[0] : "";
    if (kind == post_effect && stage == vertex) {
        result.diagnostic = named(first, "post effects are fragment shaders");
        return;
    }
    std::lock_guard<std::mutex> hold(compile_lock);
    GlslangProcess process;
    if (!process.ok) {
        result.diagnostic = named(first, "glslang initialization failed");
        return;
    }
    const EShLanguage language = stage == vertex ? EShLangVertex : EShLangFragment;
    const auto messages = EShMessages(EShMsgSpvRules | EShMsgVulkanRules);
    glslang::TShader shader(language);
    shader.setStringsWithLengthsAndNames(texts, lengths, names, count);
    shader.setPreamble(preamble ? preamble : "");
    shader.setEnvInput(glslang::EShSourceGlsl, language, glslang::EShClientVulkan, 450);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    if (!shader.parse(GetDefaultResources(), 450, ENoProfile, false, false, messages)) {
        result.diagnostic = shader.getInfoLog();
        return;
    }
    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(messages)) {
        result.diagnostic = program.getInfoLog();
        return;
    }
    glslang::SpvOptions options;
    options.disableOptimizer = true;
    spv::SpvBuildLogger logger;
    glslang::GlslangToSpv(*program.getIntermediate(language), result.spirv, &logger, &options);
    if (result.spirv.empty()) {
        result.diagnostic = named(first, "SPIR-V generation failed: " + logger.getAllMessages());
        return;
    }

    SpvcContext sc;
    if (!sc.ctx) throw std::bad_alloc();
    Reflection reflection;
    if (auto failed = reflect(sc, SPVC_BACKEND_MSL, result.spirv.data(), result.spirv.size(), reflection)) {
        result.diagnostic = named(first, *failed);
        return;
    }
    if (kind == post_effect) {
        if (const char* misfit = check(reflection)) {
            result.diagnostic = named(first, misfit);
            return;
        }
    }
    spvc_compiler_options msl_options = nullptr;
    const char* metal = nullptr;
    if (spvc_compiler_create_compiler_options(reflection.compiler, &msl_options) != SPVC_SUCCESS ||
        spvc_compiler_options_set_uint(msl_options, SPVC_COMPILER_OPTION_MSL_VERSION,
                                       SPVC_MAKE_MSL_VERSION(2, 2, 0)) != SPVC_SUCCESS ||
        spvc_compiler_options_set_bool(msl_options, SPVC_COMPILER_OPTION_MSL_ENABLE_DECORATION_BINDING,
                                       SPVC_TRUE) != SPVC_SUCCESS ||
        spvc_compiler_install_compiler_options(reflection.compiler, msl_options) != SPVC_SUCCESS ||
        spvc_compiler_compile(reflection.compiler, &metal) != SPVC_SUCCESS || !metal) {
        result.diagnostic = named(first, sc.lastError());
        return;
    }
    result.metal = metal;
}

// Runs one of the checks on fresh reflections of the two word arrays.
template <typename Check>
Result* checked(const char* name, const std::uint32_t* a, std::size_t a_count, const std::uint32_t* b,
                std::size_t b_count, Check check) {
    try {
        auto result = std::make_unique<Result>();
        SpvcContext sc;
        if (!sc.ctx) return nullptr;
        Reflection ra, rb;
        std::optional<std::string> failed = reflect(sc, SPVC_BACKEND_NONE, a, a_count, ra);
        if (!failed) failed = reflect(sc, SPVC_BACKEND_NONE, b, b_count, rb);
        if (failed) {
            result->diagnostic = named(name, *failed);
        } else {
            std::string misfit = check(ra, rb);
            if (!misfit.empty()) result->diagnostic = named(name, misfit);
        }
        return result.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

extern "C" {

Result* obrynth_compile_shader(std::int32_t kind, std::int32_t stage, std::int32_t count,
                               const char* const* names, const char* const* texts,
                               const std::int32_t* lengths, const char* preamble) {
    try {
        auto result = std::make_unique<Result>();
        if (count < 1 || !names || !texts || !lengths) {
            result->diagnostic = "shader compiler: no source was given";
            return result.release();
        }
        compileInto(*result, Kind(kind), Stage(stage), count, names, texts, lengths, preamble);
        return result.release();
    } catch (...) {
        // glslang and SPIRV-Cross throw only when memory runs out.
        return nullptr;
    }
}

Result* obrynth_check_replacement(const char* name, const std::uint32_t* reference,
                                  std::size_t reference_count, const std::uint32_t* replacement,
                                  std::size_t replacement_count) {
    return checked(name, reference, reference_count, replacement, replacement_count, checkReplacement);
}

Result* obrynth_check_link(const char* name, const std::uint32_t* vertex_words, std::size_t vertex_count,
                           const std::uint32_t* fragment_words, std::size_t fragment_count) {
    return checked(name, vertex_words, vertex_count, fragment_words, fragment_count, checkLink);
}

const std::uint32_t* obrynth_shader_spirv(const Result* result, std::size_t* count) {
    if (count) *count = result ? result->spirv.size() : 0;
    return result ? result->spirv.data() : nullptr;
}

const char* obrynth_shader_metal(const Result* result) { return result ? result->metal.c_str() : ""; }

const char* obrynth_shader_diagnostic(const Result* result) {
    return result ? result->diagnostic.c_str() : "";
}

void obrynth_shader_free(Result* result) { delete result; }

}  // extern "C"

}  // namespace shader_compiler
