// Shader compilation with the compiled-shader cache: the one road by which GLSL is compiled at
// run time. A stage's source is a list of named pieces plus a text of defines; the result is
// the stage as SPIR-V words and as Metal text. Successful results are kept in
// cache/shaders/<sha256 of the label>.bin under the game folder, and a later compile with the
// same inputs reads them back. A cache file is used only when every check of it holds (magic,
// version, digest of the inputs, length, payload hash); any other file is compiled afresh and
// replaced whole (temporary file, then rename).
#pragma once
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "shader_compiler/shader_compiler.h"

namespace shader_compiler {

struct ShaderPiece {
    std::string name;             // named in the compiler's messages for this piece's lines
    std::string_view text;        // GLSL, not NUL-terminated
    std::uint32_t first_line = 1; // line number in its file of the piece's first line
};

// Where the cache lives; with `enabled` clear it is neither read nor written.
struct ShaderCache {
    std::filesystem::path game_folder;
    bool enabled = true;
};

// Either compiled (spirv and metal) or failed (message says why).
struct CompiledShader {
    bool compiled = false;
    std::vector<std::uint32_t> spirv;
    std::string metal;
    std::string message;
};

inline constexpr std::size_t max_piece_bytes = 1u << 20;
inline constexpr std::size_t max_cache_file_bytes = 1u << 24;
inline constexpr std::uint32_t cache_version = 3;

// "cache/shaders/" + 64 lowercase hex digits of SHA-256(label) + ".bin".
std::string shaderCacheFileName(std::string_view label);

// Compiles one stage (or reads it from the cache). OutOfMemory is the only error; a refused
// source is a CompiledShader with its message.
core::Result<CompiledShader> compileShader(const ShaderCache& cache, std::string_view label, Kind kind,
                                           Stage stage, std::span<const ShaderPiece> pieces,
                                           std::string_view defines);

// The text that heads every digest: the package's manifest, the library revisions and the
// compiler's own source, embedded at build time.
std::string_view compilerIdentity();

}  // namespace shader_compiler
