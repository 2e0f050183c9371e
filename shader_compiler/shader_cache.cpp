#include "shader_compiler/shader_cache.h"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <xxhash.h>

#include <array>
#include <memory>
#include <new>
#include <optional>

#include "core/bytes.h"
#include "core/file_io.h"
#include "core/log.h"
#include "shader_compiler/shader_expansion.h"

namespace shader_compiler {

namespace {

using Digest = std::array<std::uint8_t, 32>;
constexpr std::size_t header_bytes = 56;

class Sha256 {
public:
    Sha256() : ctx_(EVP_MD_CTX_new()) {
        if (!ctx_ || EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr) != 1) {
            EVP_MD_CTX_free(ctx_);  // the destructor doesn't run for a constructor that throws
            throw std::bad_alloc();
        }
    }
    ~Sha256() { EVP_MD_CTX_free(ctx_); }
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void add(const void* data, std::size_t size) {
        if (size != 0) EVP_DigestUpdate(ctx_, data, size);
    }
    void add(std::string_view text) { add(text.data(), text.size()); }
    void addU32(std::uint32_t v) {
        std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                             std::uint8_t(v >> 24)};
        add(b, 4);
    }
    void addSized(std::string_view text) {
        std::uint64_t n = text.size();
        std::uint8_t b[8];
        for (int i = 0; i < 8; ++i) b[i] = std::uint8_t(n >> (8 * i));
        add(b, 8);
        add(text);
    }
    Digest finish() {
        Digest d{};
        unsigned int n = 0;
        EVP_DigestFinal_ex(ctx_, d.data(), &n);
        return d;
    }

private:
    EVP_MD_CTX* ctx_;
};

Digest inputDigest(Kind kind, Stage stage, std::span<const ShaderPiece> pieces, std::string_view defines) {
    Sha256 sha;
    sha.add(compilerIdentity());
    sha.addU32(std::uint32_t(kind));
    sha.addU32(std::uint32_t(stage));
    sha.addSized(defines);
    for (const ShaderPiece& p : pieces) {
        sha.addSized(p.name);
        sha.addSized(p.text);
    }
    return sha.finish();
}

// Reads the whole cache file, or nothing when it is absent, unreadable or over the cap.
std::optional<std::vector<std::uint8_t>> readCacheFile(const std::filesystem::path& path) {
    auto bytes = core::readWholeFile(core::current_folder, path.native(), max_cache_file_bytes + 1);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

// A hit only when every field of the file holds, in the order they are tested.
std::optional<CompiledShader> readHit(std::span<const std::uint8_t> file, const Digest& digest) {
    core::ByteReader r(file);
    if (file.size() < header_bytes) return std::nullopt;
    auto magic = r.bytes(4);
    if (!magic || !std::equal(magic->begin(), magic->end(), "OBSH")) return std::nullopt;
    auto version = r.u32();
    if (!version || *version != cache_version) return std::nullopt;
    auto stored = r.bytes(32);
    if (!stored || !std::equal(stored->begin(), stored->end(), digest.begin())) return std::nullopt;
    auto payload_hash = r.u64();
    auto payload_length = r.u64();
    if (!payload_hash || !payload_length || *payload_length != file.size() - header_bytes)
        return std::nullopt;
    std::span<const std::uint8_t> payload = file.subspan(header_bytes);
    if (XXH3_64bits(payload.data(), payload.size()) != *payload_hash) return std::nullopt;
    if (payload.size() < 4) return std::nullopt;
    auto spirv_bytes = r.u32();
    if (!spirv_bytes || *spirv_bytes % 4 != 0 || *spirv_bytes > payload.size() - 4) return std::nullopt;
    CompiledShader hit;
    hit.compiled = true;
    hit.spirv.resize(*spirv_bytes / 4);
    for (std::uint32_t& w : hit.spirv) w = *r.u32();
    auto metal = payload.subspan(4 + *spirv_bytes);
    hit.metal.assign(metal.begin(), metal.end());
    return hit;
}

std::vector<std::uint8_t> cacheFileBytes(const Digest& digest, const CompiledShader& shader) {
    core::ByteWriter payload;
    payload.u32(std::uint32_t(shader.spirv.size() * 4));
    for (std::uint32_t w : shader.spirv) payload.u32(w);
    payload.bytes(std::span(reinterpret_cast<const std::uint8_t*>(shader.metal.data()), shader.metal.size()));
    const std::vector<std::uint8_t>& p = payload.data();
    core::ByteWriter file;
    file.bytes(std::span(reinterpret_cast<const std::uint8_t*>("OBSH"), 4));
    file.u32(cache_version);
    file.bytes(digest);
    file.u64(XXH3_64bits(p.data(), p.size()));
    file.u64(p.size());
    file.bytes(p);
    return file.take();
}

// Writes the file whole or not at all, making its folder first.
core::Result<void> keepFile(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
    OBR_TRY_VOID(core::createFolders(core::current_folder, target.parent_path().native()));
    return core::writeFileAtomically(core::current_folder, target.native(), bytes);
}

bool hasNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

std::string byteSize(std::size_t n) {
    if (n % (1u << 20) == 0) return fmt::format("{}MiB", n >> 20);
    if (n % (1u << 10) == 0) return fmt::format("{}KiB", n >> 10);
    return fmt::format("{}B", n);
}

// Nothing when the pieces may be handed to the compiler, else the refusal's message.
std::optional<std::string> sourceRefusal(std::span<const ShaderPiece> pieces, std::string_view defines) {
    static const char nul_message[] = "shader source and filename cannot contain NUL";
    for (const ShaderPiece& p : pieces) {
        if (p.text.size() > max_piece_bytes)
            return fmt::format("{}: shader source exceeds {}", p.name, byteSize(max_piece_bytes));
        if (hasNul(p.text) || hasNul(p.name)) return std::string(nul_message);
    }
    if (hasNul(defines)) return std::string(nul_message);
    if (pieces.empty()) return std::string("shader compiler: no source was given");
    // The macros are bounded before the compiler expands them, pieces and defines as one text.
    std::string whole(defines);
    for (const ShaderPiece& p : pieces) {
        whole += '\n';
        whole += p.text;
    }
    if (auto refusal = expansionRefusal(whole)) return fmt::format("{}: {}", pieces.front().name, *refusal);
    return std::nullopt;
}

struct ShimResult {
    Result* r;
    ~ShimResult() { obrynth_shader_free(r); }
};

core::Result<CompiledShader> runCompiler(Kind kind, Stage stage, std::span<const ShaderPiece> pieces,
                                         std::string_view defines) {
    std::vector<std::string> names, texts;
    std::vector<const char*> name_ptrs, text_ptrs;
    std::vector<std::int32_t> lengths;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        names.emplace_back(pieces[i].name);
        // Later pieces continue their files' numbering; the line feed closes an open last line.
        texts.push_back(i == 0 ? std::string(pieces[i].text)
                               : fmt::format("\n#line {}\n{}", pieces[i].first_line, pieces[i].text));
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        name_ptrs.push_back(names[i].c_str());
        text_ptrs.push_back(texts[i].c_str());
        lengths.push_back(std::int32_t(texts[i].size()));
    }
    std::string preamble(defines);
    ShimResult shim{obrynth_compile_shader(kind, stage, std::int32_t(pieces.size()), name_ptrs.data(),
                                           text_ptrs.data(), lengths.data(), preamble.c_str())};
    if (!shim.r) return Error::OutOfMemory;
    CompiledShader out;
    std::string_view diagnostic = obrynth_shader_diagnostic(shim.r);
    if (!diagnostic.empty()) {
        out.message = diagnostic;
        return out;
    }
    std::size_t count = 0;
    const std::uint32_t* words = obrynth_shader_spirv(shim.r, &count);
    out.compiled = true;
    out.spirv.assign(words, words + count);
    out.metal = obrynth_shader_metal(shim.r);
    return out;
}

}  // namespace

std::string shaderCacheFileName(std::string_view label) {
    Sha256 sha;
    sha.add(label);
    Digest d = sha.finish();
    std::string name = "cache/shaders/";
    for (std::uint8_t b : d) name += fmt::format("{:02x}", b);
    name += ".bin";
    return name;
}

core::Result<CompiledShader> compileShader(const ShaderCache& cache, std::string_view label, Kind kind,
                                           Stage stage, std::span<const ShaderPiece> pieces,
                                           std::string_view defines) {
    try {
        const Digest digest = inputDigest(kind, stage, pieces, defines);
        const std::filesystem::path path = cache.game_folder / shaderCacheFileName(label);
        if (cache.enabled) {
            if (auto file = readCacheFile(path)) {
                if (auto hit = readHit(*file, digest)) return std::move(*hit);
            }
        }
        if (auto refusal = sourceRefusal(pieces, defines)) {
            CompiledShader failed;
            failed.message = std::move(*refusal);
            return failed;
        }
        OBR_TRY(CompiledShader compiled, runCompiler(kind, stage, pieces, defines));
        if (compiled.compiled && cache.enabled) {
            auto kept = keepFile(path, cacheFileBytes(digest, compiled));
            if (!kept)
                core::logMessage(core::LogLevel::warning, "shaders",
                                 fmt::format("can't keep the compiled shader {} in cache/shaders: {}",
                                             label, errorName(kept.error())));
        }
        return compiled;
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
}

}  // namespace shader_compiler
