// Outline fonts fitted over bitmap fonts: which outline font a bitmap font gets (a mod's .ttf,
// else its .otf, else the built-in Videvov for the seven interface fonts, else none), kept once
// per font name for the whole run. The text keeps the bitmap font's layout; the outline glyphs
// are drawn from atlas slots (outline_glyphs.h).
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "core/result.h"
#include "engine/draw2d/canvas.h"
#include "engine/draw2d/glyph_rasterizer.h"
#include "engine/draw2d/outline_fit.h"
#include "formats/font.h"

namespace formats {
class ModFileMap;
}

namespace engine {

enum class GlyphSource : std::uint8_t { none, bitmap, outline };

// One character of an atlas slot.
struct AtlasGlyph {
    std::uint32_t x = 0, y = 0;  // the bitmap's top left in the atlas
    std::uint32_t width = 0, rows = 0;
    std::int32_t top = 0;  // above the baseline
    float centre = 0;      // the ink's centre, pixels from the bitmap's left edge
    GlyphSource source = GlyphSource::none;
};

inline constexpr std::size_t atlas_slot_count = 16;

// Every glyph of one pixel size, in one texture whose alpha is the coverage.
struct AtlasSlot {
    std::unique_ptr<DrawTexture> texture;  // its one level is the atlas, rendered into again for the next size
    std::uint64_t last_use = 0;
    std::uint32_t size_key = 0;  // the pixel size in 1/64 pixel
    std::array<AtlasGlyph, formats::glyph_slots> glyphs{};
    bool valid = false;
};

}  // namespace engine

namespace formats {

// An outline font fitted over a bitmap font: owned by the run's cache (one per font name) or by
// a script's font style; the Fonts that point at it never free it.
class OutlineFont {
public:
    OutlineFont(const engine::GlyphRasterizer& rasterizer, engine::GlyphFace* face, const engine::OutlineFit& fit)
        : rasterizer(&rasterizer), face(face), fit(fit) {}
    OutlineFont(const OutlineFont&) = delete;
    OutlineFont& operator=(const OutlineFont&) = delete;
    // Closes the face when the font owns its file.
    ~OutlineFont();

    const engine::GlyphRasterizer* rasterizer;
    engine::GlyphFace* face;
    std::optional<core::Bytes> file_bytes;  // a mod's font file, which the face reads in place
    std::array<engine::AtlasSlot, engine::atlas_slot_count> slots;
    std::vector<std::unique_ptr<engine::DrawTexture>> retired;  // replaced atlases, let go after the frame
    std::uint64_t use_count = 0;
    std::uint64_t frame_mark = 0;  // use_count when the last frame ended
    engine::OutlineFit fit;
    bool failed = false;       // rasterising failed once: only bitmap glyphs from now on
    bool size_warned = false;  // more than 16 sizes in a frame was reported
};

}  // namespace formats

namespace engine {

using formats::OutlineFont;

// The seven interface fonts of the menus, rooms and loadout that get Videvov.
bool isInterfaceFontName(std::string_view name);

// An outline font over `face`, fitted to `font`; none after "skipping <display name>: ..." when
// no capital could be measured. On success it takes `file_bytes` (and with them the face).
// OutOfMemory.
Result<std::unique_ptr<OutlineFont>> makeOutlineFont(const GlyphRasterizer& rasterizer, GlyphFace* face,
                                                     std::optional<core::Bytes>& file_bytes,
                                                     const formats::Font& font, const IntensityTable& intensity,
                                                     bool fit_strokes, std::string_view display_name);

// The run's outline fonts, one per bitmap font name (after its last backslash, A-Z folded), made
// on the name's first load and never replaced. The game files' loaders fit through it.
class OutlineFontCache final : public formats::OutlineFontSource {
public:
    // `rasterizer` null: FreeType did not start, and no font gets an outline font. The rasterizer
    // outlives the cache, and the cache every Font fitted through it.
    OutlineFontCache(const GlyphRasterizer* rasterizer, const formats::ModFileMap* mod_files)
        : rasterizer_(rasterizer), mod_files_(mod_files) {}
    OutlineFontCache(const OutlineFontCache&) = delete;
    OutlineFontCache& operator=(const OutlineFontCache&) = delete;
    // Frees every outline font, then closes Videvov's face.
    ~OutlineFontCache() override;

    // Gives `font` its outline font, cached by `path`'s key; OutOfMemory only.
    Result<void> fitOutlineFont(formats::Font& font, std::string_view path) override;

    // The end of a frame for every outline font: replaced atlases go.
    void finishFrame();

    std::size_t entryCount() const { return fonts_.size(); }

private:
    struct Entry {
        std::string key;
        std::unique_ptr<OutlineFont> font;  // null: the name stays a bitmap font
    };

    const Entry* find(std::string_view key) const;
    Result<std::unique_ptr<OutlineFont>> modOutlineFont(const formats::Font& font, std::string_view key,
                                                        const IntensityTable& intensity);
    Result<std::unique_ptr<OutlineFont>> videvovOutlineFont(const formats::Font& font, std::string_view key,
                                                            const IntensityTable& intensity);

    const GlyphRasterizer* rasterizer_;
    const formats::ModFileMap* mod_files_;
    GlyphFace* videvov_face_ = nullptr;
    std::vector<Entry> fonts_;
};

}  // namespace engine
