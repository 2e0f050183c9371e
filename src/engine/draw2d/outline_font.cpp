#include "engine/draw2d/outline_font.h"

#include <fmt/format.h>

#include <cmath>
#include <new>

#include "core/log.h"
#include "engine/draw2d/outline_glyphs.h"
#include "engine/draw2d/replacement_pictures.h"
#include "engine/draw2d/videvov.h"
#include "formats/game_files.h"
#include "formats/mod_source.h"
#include "formats/names.h"

namespace formats {

OutlineFont::~OutlineFont() {
    if (file_bytes) rasterizer->closeFace(face);
}

}  // namespace formats

namespace engine {

namespace {

constexpr std::string_view interface_fonts[] = {"optfnt.fnt",     "smlfnt2.fnt",  "BLUFONT.FNT", "handels.fnt",
                                                "ld_handel.fnt", "itacsml.fnt", "itacbig.fnt"};
constexpr std::size_t font_file_room = 128;  // a mod's font file name, with its terminator

void logFonts(core::LogLevel level, const std::string& text) { core::logMessage(level, "fonts", text); }

// What the fit measures a font's ink with, and the colours of a palette font; none when a
// palette font has no palette or no colour but black.
struct FontInk {
    IntensityTable intensity{};
    std::optional<FontColourSample> sample;
};

std::optional<FontInk> fontInk(const formats::Font& font) {
    FontInk ink;
    if (font.color_mode == 1) {
        ink.intensity = greyIntensities();
        return ink;
    }
    if (font.color_mode != 0) {
        ink.intensity = font.color_factors;
        return ink;
    }
    core::ByteSpan palette = font.palette();
    if (palette.empty() && font.hud_palette) palette = core::ByteSpan(*font.hud_palette);
    if (palette.size() < 768) return std::nullopt;
    FontColourSample sample = sampleFontColours(font, palette);
    if (!sample.ok) return std::nullopt;
    ink.intensity = sample.intensity;
    ink.sample = sample;
    return ink;
}

}  // namespace

bool isInterfaceFontName(std::string_view name) {
    for (std::string_view known : interface_fonts)
        if (formats::equalsIgnoringAsciiCase(known, name)) return true;
    return false;
}

Result<std::unique_ptr<OutlineFont>> makeOutlineFont(const GlyphRasterizer& rasterizer, GlyphFace* face,
                                                     std::optional<core::Bytes>& file_bytes,
                                                     const formats::Font& font, const IntensityTable& intensity,
                                                     bool fit_strokes, std::string_view display_name) {
    OBR_TRY(const OutlineFit fit, fitOutlineMetrics(rasterizer, face, font, intensity, fit_strokes));
    if (!fit.ok) {
        logFonts(core::LogLevel::warning,
                 fmt::format("skipping {}: it has none of the capitals HIEFLT in common with the bitmap font",
                             display_name));
        return std::unique_ptr<OutlineFont>();
    }
    auto outline = std::unique_ptr<OutlineFont>(new (std::nothrow) OutlineFont(rasterizer, face, fit));
    if (!outline) return Error::OutOfMemory;
    outline->file_bytes = std::move(file_bytes);
    file_bytes.reset();
    return outline;
}

OutlineFontCache::~OutlineFontCache() {
    fonts_.clear();
    if (videvov_face_) rasterizer_->closeFace(videvov_face_);
}

const OutlineFontCache::Entry* OutlineFontCache::find(std::string_view key) const {
    for (const Entry& entry : fonts_)
        if (formats::equalsIgnoringAsciiCase(entry.key, key)) return &entry;
    return nullptr;
}

Result<std::unique_ptr<OutlineFont>> OutlineFontCache::modOutlineFont(const formats::Font& font, std::string_view key,
                                                                      const IntensityTable& intensity) {
    if (!mod_files_) return std::unique_ptr<OutlineFont>();
    for (std::string_view extension : {".ttf", ".otf"}) {
        const std::string file = fmt::format("{}{}", pictureStem(key), extension);
        if (file.size() >= font_file_room) continue;
        const auto at = mod_files_->findModFile(file);
        if (!at || at->source >= mod_files_->sources().size()) continue;
        auto bytes = formats::readSourceEntryUnder(mod_files_->sources()[at->source], at->file, formats::game_data_cap);
        if (!bytes) {
            if (bytes.error() == Error::OutOfMemory) return Error::OutOfMemory;
            logFonts(core::LogLevel::warning, fmt::format("can't read {}: {}", file, core::errorName(bytes.error())));
            continue;
        }
        if (bytes->empty()) continue;
        std::optional<core::Bytes> owned(std::move(*bytes));
        GlyphFace* face = rasterizer_->openFace(*owned);
        if (!face) {
            logFonts(core::LogLevel::warning, fmt::format("can't read {}: it can't be read as a font", file));
            continue;
        }
        auto outline = makeOutlineFont(*rasterizer_, face, owned, font, intensity, false, file);
        if (!outline || !*outline) rasterizer_->closeFace(face);
        if (!outline) return outline.error();
        if (!*outline) continue;
        logFonts(core::LogLevel::info, fmt::format("{} uses {}", key, file));
        return outline;
    }
    return std::unique_ptr<OutlineFont>();
}

Result<std::unique_ptr<OutlineFont>> OutlineFontCache::videvovOutlineFont(const formats::Font& font,
                                                                          std::string_view key,
                                                                          const IntensityTable& intensity) {
    // A mod's own bitmap font is drawn with its own glyphs.
    if (mod_files_ && mod_files_->findModFile(key)) return std::unique_ptr<OutlineFont>();
    if (!isInterfaceFontName(formats::baseName(key))) return std::unique_ptr<OutlineFont>();
    if (!videvov_face_) {
        videvov_face_ = rasterizer_->openFace(videvovFontBytes());
        if (!videvov_face_) {
            logFonts(core::LogLevel::warning, "can't use Videvov: it can't be read as a font");
            return std::unique_ptr<OutlineFont>();
        }
    }
    std::optional<core::Bytes> no_file;
    OBR_TRY(auto outline, makeOutlineFont(*rasterizer_, videvov_face_, no_file, font, intensity, true, "Videvov"));
    if (outline) {
        const float stroke = outline->fit.stroke;
        logFonts(core::LogLevel::info, fmt::format("{} uses Videvov, with strokes {:.3f} em {}", key, std::fabs(stroke),
                                                   stroke < 0 ? "narrower" : "wider"));
    }
    return outline;
}

Result<void> OutlineFontCache::fitOutlineFont(formats::Font& font, std::string_view path) try {
    const std::optional<FontInk> ink = fontInk(font);
    if (!ink) return {};
    const std::size_t backslash = path.rfind('\\');
    const std::string_view key = backslash == std::string_view::npos ? path : path.substr(backslash + 1);
    const Entry* entry = find(key);
    if (!entry) {
        std::unique_ptr<OutlineFont> made;
        if (rasterizer_) {
            OBR_TRY(made, modOutlineFont(font, key, ink->intensity));
            if (!made) {
                OBR_TRY(made, videvovOutlineFont(font, key, ink->intensity));
            }
        }
        fonts_.push_back({std::string(key), std::move(made)});
        entry = &fonts_.back();
    }
    if (!entry->font) return {};
    font.outline = entry->font.get();
    font.bitmap_glyphs.reset();
    font.outline_color.reset();
    if (ink->sample) {
        font.bitmap_glyphs = ink->sample->bitmap_glyphs;
        font.outline_color = ink->sample->tint;
    }
    return {};
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

void OutlineFontCache::finishFrame() {
    for (Entry& entry : fonts_)
        if (entry.font) finishOutlineFontFrame(*entry.font);
}

}  // namespace engine
