// Outline glyphs through FreeType: the library, opened faces over bytes the caller keeps, a
// character's cap height and its coverage bitmap at a pixel size with strokes made thinner or
// thicker. Everything above it sees only these operations.
#pragma once
#include <cstdint>
#include <optional>

#include "core/bytes.h"
#include "core/result.h"

namespace engine {

struct GlyphFace;  // FreeType's face

struct GlyphBitmap {
    core::Bytes pixels;  // rows x width coverage bytes, top row first, no padding
    std::uint32_t width = 0;
    std::uint32_t rows = 0;
    std::int32_t top = 0;  // the top row above the baseline
    bool present = false;
};

class GlyphRasterizer {
public:
    // Starts FreeType; none after "FreeType doesn't start: error <n>".
    static std::optional<GlyphRasterizer> start();
    GlyphRasterizer(GlyphRasterizer&& other) noexcept : library_(other.library_) { other.library_ = nullptr; }
    GlyphRasterizer& operator=(GlyphRasterizer&&) = delete;
    virtual ~GlyphRasterizer();

    // A scalable face over `bytes` (kept alive by the caller until closeFace), or none.
    virtual GlyphFace* openFace(core::ByteSpan bytes) const;
    virtual void closeFace(GlyphFace* face) const;
    // The character's top above the baseline, in em; none when the face lacks it.
    virtual std::optional<float> capHeight(GlyphFace* face, std::uint32_t code) const;
    // `stroke` em added to every stroke's width (negative thins). Rasterizing when FreeType refuses
    // the size or the emboldening; OutOfMemory.
    virtual Result<GlyphBitmap> rasterizeGlyph(GlyphFace* face, std::uint32_t code, float pixel_size,
                                               float stroke) const;

protected:
    // Without a library: for stand-ins that answer the operations themselves.
    GlyphRasterizer() = default;

private:
    explicit GlyphRasterizer(void* library) : library_(library) {}
    void* library_ = nullptr;
};

}  // namespace engine
