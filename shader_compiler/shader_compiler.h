// The shader compiler: GLSL to SPIR-V (glslang) and to Metal's shading language (SPIRV-Cross),
// and reflection checks that tell whether a mod's shader fits what the engine binds to it.
// Its entry points take and give only pointers, integers and counts. No failure of the
// libraries escapes them: each gives an owned Result, or nothing when memory ran out. A Result
// whose diagnostic is not empty is a refusal, whatever else it holds.
#pragma once
#include <cstddef>
#include <cstdint>

namespace shader_compiler {

struct Result;  // opaque; freed with obrynth_shader_free

enum Kind : std::int32_t { post_effect = 0, obrynth = 1 };
enum Stage : std::int32_t { vertex = 0, fragment = 1 };

// The one interface every post effect is held to.
inline constexpr std::uint32_t texture_set = 2;
inline constexpr std::uint32_t uniform_set = 3;
inline constexpr std::uint32_t texture_slots = 2;
inline constexpr std::uint32_t vector_bytes = 16;
inline constexpr std::uint32_t uniform_vectors = 2;

extern "C" {
// Compiles `count` parts (named for glslang's messages; the first name also prefixes this
// layer's own messages) behind `preamble`. Compiles are serialised by a process-wide lock.
Result* obrynth_compile_shader(std::int32_t kind, std::int32_t stage, std::int32_t count,
                               const char* const* names, const char* const* texts,
                               const std::int32_t* lengths, const char* preamble);
// Does `replacement` fit where the engine draws `reference`? Only the diagnostic is set.
Result* obrynth_check_replacement(const char* name, const std::uint32_t* reference,
                                  std::size_t reference_count, const std::uint32_t* replacement,
                                  std::size_t replacement_count);
// Does the vertex stage write every location the fragment stage reads, alike?
Result* obrynth_check_link(const char* name, const std::uint32_t* vertex_words,
                           std::size_t vertex_count, const std::uint32_t* fragment_words,
                           std::size_t fragment_count);
const std::uint32_t* obrynth_shader_spirv(const Result* result, std::size_t* count);
const char* obrynth_shader_metal(const Result* result);
const char* obrynth_shader_diagnostic(const Result* result);
void obrynth_shader_free(Result* result);
}

}  // namespace shader_compiler
