#include "game_folder_builder.h"

#include <fmt/format.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <system_error>
#include <vector>

#include "formats/game_files.h"
#include "formats/png.h"
#include "engine/game/gameobj/objects.h"
#include "formats/stats.h"
#include "mods/game_tables.h"
#include "startup/game_files.h"
#include "support/game_writers.h"
#include "tool/context.h"
#include "tool/tool.h"

namespace game_folder_builder {
namespace {

namespace fs = std::filesystem;
namespace gw = game_writers;
using core::Bytes;
using startup::GameFileCheck;
using startup::GameFilePlace;
using startup::GameFileRow;

// The pictures the run checks for a size, and the sun's and flares' pictures, which are drawn
// large enough to show a pattern; every other texture is one pixel.
constexpr std::uint32_t sky_side = 360, reference_side = 256;
// The ship types mission 99 places: the player's, its twin that the player's wing flies from
// mission 14 on, and the Sabres'.
constexpr std::uint32_t mission_ship_types[] = {0, 244, 43};
// The ship types every mission start loads: the shell, then the effects' debris, crewmen and
// rock chunks.
constexpr std::uint32_t shell_type = 177;
constexpr std::uint32_t effect_types[] = {78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 178, 179, 180, 181, 182};

class Builder {
public:
    Builder(fs::path sources, fs::path out, std::string& fault) : sources_(std::move(sources)), out_(std::move(out)), fault_(fault) {}

    Result<void> build() {
        work_ = out_.parent_path() / (out_.filename().string() + ".parts");
        std::error_code ec;
        fs::remove_all(work_, ec);
        if (!fs::create_directories(out_, ec) || !fs::create_directories(work_ / "resource", ec)) return fail("can't make the folders");
        for (const GameFileRow& row : startup::gameFileRows()) OBR_TRY_VOID(addRow(row));
        OBR_TRY_VOID(addShipModels());
        OBR_TRY_VOID(writeTextureCache());
        OBR_TRY_VOID(writeArchive());
        fs::remove_all(work_, ec);
        return {};
    }

private:
    Result<void> fail(std::string text) {
        if (fault_.empty()) fault_ = std::move(text);
        return Error::Invalid;
    }

    static std::string folderPath(std::string_view name) {
        std::string path(name);
        for (char& c : path)
            if (c == '\\') c = '/';
        return path;
    }

    Result<void> write(const fs::path& file, const Bytes& bytes) {
        std::error_code ec;
        fs::create_directories(file.parent_path(), ec);
        std::ofstream f(file, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        f.close();
        if (!f) return fail(fmt::format("can't write {}", file.string()));
        return {};
    }

    Result<Bytes> readSource(std::string_view name) {
        std::ifstream f(sources_ / name, std::ios::binary);
        if (!f) {
            (void)fail(fmt::format("the source {} is missing", name));
            return Error::Invalid;
        }
        return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }

    // One qvtool command, in this process: its failure names the command and what it said.
    Result<void> runTool(const std::vector<std::string>& words) {
        std::vector<std::string_view> views(words.begin(), words.end());
        std::string out, err;
        tool::OutputWriter o = tool::OutputWriter::toString(&out);
        tool::OutputWriter e = tool::OutputWriter::toString(&err);
        if (tool::toolMain(views, o, e, false) != 0) return fail(fmt::format("qvtool {} failed: {}", fmt::join(words, " "), err));
        return {};
    }

    // A name opened again by a later phase is the same member, made once.
    void addMember(std::string_view name, Bytes bytes) { members_.emplace(formats::gameFileLookupName(name), std::move(bytes)); }

    Result<void> addRow(const GameFileRow& row) {
        switch (row.place) {
        case GameFilePlace::texture_cache: return addTexture(row.name);
        case GameFilePlace::archive: {
            if (members_.count(formats::gameFileLookupName(row.name))) return {};
            OBR_TRY(Bytes bytes, make(row));
            addMember(row.name, std::move(bytes));
            return {};
        }
        case GameFilePlace::game_folder: {
            const std::string path = folderPath(row.name);
            if (row.check == GameFileCheck::hog && row.name == startup::game_file::resource_hog) return {};
            if (row.check == GameFileCheck::texture_cache) return {};
            if (!written_.insert(path).second) return {};
            if (row.check == GameFileCheck::hog) return packArchive(row.name, path);
            if (row.check == GameFileCheck::mission) return buildMission(path);
            OBR_TRY(Bytes bytes, make(row));
            return write(out_ / path, bytes);
        }
        }
        return fail(fmt::format("{}: no place to put it", row.name));
    }

    Result<void> addTexture(std::string_view name) {
        const std::size_t cut = name.find_last_of("/\\:");
        const std::string base(cut == std::string_view::npos ? name : name.substr(cut + 1));
        std::string key = base;
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (textures_.count(key)) return {};
        const bool large = base.starts_with("sunlayer") || base.starts_with("sunflare");
        const std::uint32_t side = large ? 8 : 1;
        gw::CacheTexture t;
        t.name = base;
        t.width = t.height = side;
        for (std::uint32_t y = 0; y < side; ++y)
            for (std::uint32_t x = 0; x < side; ++x) {
                // A bright middle fading out: palette entries are a ramp, so the index is the light.
                const std::uint32_t d = std::max(x > side / 2 ? x - side / 2 : side / 2 - x, y > side / 2 ? y - side / 2 : side / 2 - y);
                t.pixels.push_back(static_cast<std::uint8_t>(255 - std::min<std::uint32_t>(255, d * 60)));
            }
        textures_.emplace(key, std::move(t));
        return {};
    }

    Result<Bytes> make(const GameFileRow& row) {
        const std::string base(formats::baseName(row.name));
        switch (row.check) {
        case GameFileCheck::palette: return gw::paletteTga(paletteColours());
        case GameFileCheck::language_dll: return languageFile();
        case GameFileCheck::stats: return statsTable(base);
        case GameFileCheck::text: return textFile(base);
        case GameFileCheck::font: return fontFile(base);
        case GameFileCheck::picture: return picture(base);
        case GameFileCheck::sprite_set: return spriteSet(base);
        case GameFileCheck::model: return model(base == startup::game_file::decoy_model ? "decoy.obj" : "ship.obj");
        case GameFileCheck::sound_bank: return soundBank(base);
        case GameFileCheck::force_effect: return forceEffect(base);
        case GameFileCheck::music: return gw::toneWave(22'050, 220, 1'000, 6'000);
        case GameFileCheck::hog:
        case GameFileCheck::texture_cache:
        case GameFileCheck::texture:
        case GameFileCheck::mission: break;
        }
        (void)fail(fmt::format("{}: no writer for it", row.name));
        return Error::Invalid;
    }

    // 256 colours, none black: a grey ramp from 1 with a tint that turns through the entries.
    static std::vector<std::uint8_t> paletteColours() {
        std::vector<std::uint8_t> c;
        for (std::uint32_t i = 0; i < 256; ++i) {
            const std::uint32_t v = std::max<std::uint32_t>(i, 1);
            c.push_back(static_cast<std::uint8_t>(v));
            c.push_back(static_cast<std::uint8_t>(std::min<std::uint32_t>(255, v + (i % 8))));
            c.push_back(static_cast<std::uint8_t>(std::min<std::uint32_t>(255, v + (i % 16))));
        }
        return c;
    }

    Result<Bytes> languageFile() {
        std::map<std::uint32_t, std::string> strings;
        for (std::uint32_t id = 1; id <= 2'000; ++id) strings.emplace(id, fmt::format("text {}", id));
        Result<Bytes> dll = gw::languageDll(strings);
        if (!dll) (void)fail("the language strings have a hole");
        return dll;
    }

    // Our own figures: every ship type with a model gets a row named after it, the other slots
    // stay zero, so they carry no type at all.
    static Result<Bytes> statsTable(std::string_view file) {
        std::vector<Bytes> records;
        if (file == "shipstats.bin") {
            for (std::uint32_t type = 0; type < 256; ++type) {
                const std::optional<std::string> model = mods::gameShipTypeModelFile(type);
                if (!model) {
                    records.push_back(Bytes(formats::stats_record_size, 0));
                    continue;
                }
                const float t = static_cast<float>(type % 16);
                records.push_back(gw::statsRecord(model->substr(0, model->size() - 4),
                                                  {{64, 300 + 10 * t}, {68, 1.5f}, {72, 90}, {76, 1}, {80, 80}, {84, 1}, {88, 120},
                                                   {92, 1}, {96, 40 + t}, {100, 30 + t}, {104, 100}, {108, 5}, {112, 100}, {116, 4},
                                                   {120, 200}}));
            }
        } else if (file == "gunstats.bin") {
            for (std::uint32_t gun = 0; gun < 15; ++gun) {
                const float g = static_cast<float>(gun);
                records.push_back(gw::statsRecord(fmt::format("Gun {}", gun + 1),
                                                  {{64, 1500 + 100 * g}, {68, 900 + 20 * g}, {72, 4 + g}, {76, 3 + g}, {80, 6}, {84, 2}}));
            }
        } else if (file == "missilestats.bin") {
            for (std::uint32_t missile = 0; missile < 11; ++missile) {
                const float m = static_cast<float>(missile);
                records.push_back(gw::statsRecord(fmt::format("Missile {}", missile + 1),
                                                  {{64, 400 + 10 * m}, {68, 60}, {72, 12}, {76, 50 + m}, {80, 60 + m}, {84, 2},
                                                   {88, 0.25f}, {92, 3000}, {96, 10}}));
            }
        } else if (file == "pilotstats.bin") {
            for (std::uint32_t pilot = 0; pilot < 194; ++pilot)
                records.push_back(gw::statsRecord(fmt::format("Pilot {}", pilot),
                                                  {}, {{64, pilot % 3}, {68, (pilot + 1) % 3}, {72, (pilot + 2) % 3}, {76, 100 + pilot}}));
        } else {
            return Error::Invalid;
        }
        return gw::statsFile(records);
    }

    Result<Bytes> textFile(std::string_view name) {
        if (name == startup::game_file::default_controls) return readSource(name);
        // The controller mappings: none beyond SDL's own.
        constexpr std::string_view none = "# No controller mappings beyond SDL's own.\n";
        return Bytes(none.begin(), none.end());
    }

    static Bytes fontFile(std::string_view name) {
        // Sizes vary a little, so a font mixed up for another shows.
        const std::uint32_t height = 8 + static_cast<std::uint32_t>(name.size() % 6);
        return gw::bitmapFont(256, height, static_cast<std::uint8_t>(200 + name.size()));
    }

    // Pictures are black with a few bright points; the sky's two keep their sizes.
    static Bytes picture(std::string_view name) {
        std::uint16_t width = 64, height = 48;
        std::uint32_t stars = 12;
        if (name == startup::game_file::star_map) width = height = sky_side, stars = 40;
        else if (name == startup::game_file::sky_reference) width = height = reference_side, stars = 30;
        else if (name == startup::game_file::power_ball) width = height = 32;
        Bytes rgb(std::size_t{width} * height * 3, 0);
        std::uint32_t seed = 0x2545F491u ^ static_cast<std::uint32_t>(name.size());
        for (std::uint32_t i = 0; i < stars; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const std::size_t at = (std::size_t{seed >> 8} % (std::size_t{width} * height)) * 3;
            rgb[at] = rgb[at + 1] = rgb[at + 2] = static_cast<std::uint8_t>(160 + (seed & 0x5F));
        }
        return gw::rgbTga(width, height, rgb);
    }

    static Bytes spriteSet(std::string_view name) {
        // The HUD's set: 119 shapes and the palette as its last block; the front end's sets a few
        // shapes and their palette.
        const std::uint32_t blocks = name == startup::game_file::hud_sprites ? 120 : 40;
        std::vector<Bytes> list;
        for (std::uint32_t i = 0; i + 1 < blocks; ++i)
            list.push_back(gw::spriteShape(0, 0, 4 + i % 12, 4 + i % 8, static_cast<std::uint8_t>(16 + i)));
        list.push_back(gw::spritePalette(static_cast<std::uint8_t>(name.size())));
        return gw::spriteSet(list);
    }

    // Each model source is built once and its model shared by every name that takes it.
    Result<Bytes> model(std::string_view source) {
        if (auto at = models_.find(std::string(source)); at != models_.end()) return at->second;
        const fs::path built = work_ / "models" / (std::string(source) + ".shp");
        std::error_code ec;
        fs::create_directories(built.parent_path(), ec);
        OBR_TRY_VOID(runTool({"shp", "from-obj", (sources_ / "models" / source).string(), built.string()}));
        std::ifstream f(built, std::ios::binary);
        Bytes bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
        models_.emplace(std::string(source), bytes);
        return bytes;
    }

    static Bytes soundBank(std::string_view name) {
        std::vector<gw::BankSound> sounds;
        const std::uint32_t base = 200 + 40 * static_cast<std::uint32_t>(name.size() % 5);
        for (std::uint32_t i = 0; i < 24; ++i)
            sounds.push_back({gw::toneWave(22'050, base + 25 * i, 40, 4'000), static_cast<std::int32_t>(i % 4)});
        return gw::soundBank(sounds);
    }

    static Bytes forceEffect(std::string_view name) {
        return gw::forceEffect(name.substr(0, name.find('.')), 102 + static_cast<std::uint32_t>(name.size() % 9), 20, 250);
    }

    // The radio's archives: a line of speech, or the pilots' static film.
    Result<void> packArchive(std::string_view name, const std::string& path) {
        const fs::path folder = work_ / path;
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (path == folderPath(startup::game_file::speech_archive)) {
            OBR_TRY_VOID(write(work_ / "line.wav", gw::toneWave(22'050, 330, 300, 8'000)));
            // Members are named by the line's stem alone: hud_012.ut is the member hud_012.
            OBR_TRY_VOID(runTool({"speech", "encode", (work_ / "line.wav").string(), (folder / "hud_012").string()}));
        } else if (path == folderPath(startup::game_file::films_archive)) {
            const fs::path frames = work_ / "static_frames";
            fs::create_directories(frames, ec);
            for (std::uint32_t n = 0; n < 4; ++n) {
                Bytes rgba;
                std::uint32_t seed = 0x9E3779B9u + n;
                for (std::uint32_t i = 0; i < 120 * 100; ++i) {
                    seed = seed * 1664525u + 1013904223u;
                    const std::uint8_t v = static_cast<std::uint8_t>(seed >> 24);
                    rgba.insert(rgba.end(), {v, v, v, 255});
                }
                Result<Bytes> png = formats::encodePng(120, 100, rgba);
                if (!png) return fail("a static frame can't be encoded");
                OBR_TRY_VOID(write(frames / fmt::format("frame{:02}.png", n), *png));
            }
            OBR_TRY_VOID(runTool({"fm8", "encode", frames.string(), (folder / "static.fm8").string()}));
        } else {
            return fail(fmt::format("{}: no contents known for this archive", name));
        }
        fs::create_directories((out_ / path).parent_path(), ec);
        return runTool({"hog", "pack", folder.string(), (out_ / path).string()});
    }

    Result<void> buildMission(const std::string& path) {
        std::error_code ec;
        fs::create_directories((out_ / path).parent_path(), ec);
        return runTool({"dte", "build", (sources_ / "mission99.luau").string(), (out_ / path).string()});
    }

    // The models of the mission's ship types, of the shell and the effects' types, and the
    // player's cockpit, named by the engine's own tables; a type they give no file gets none.
    Result<void> addShipModels() {
        for (const std::uint32_t type : mission_ship_types) {
            const std::optional<std::string> file = mods::gameShipTypeModelFile(type);
            if (!file) continue;
            OBR_TRY(Bytes shp, model("ship.obj"));
            addMember(*file, std::move(shp));
        }
        std::vector<std::uint32_t> pieces{shell_type};
        pieces.insert(pieces.end(), std::begin(effect_types), std::end(effect_types));
        for (const std::uint32_t type : pieces) {
            const std::optional<std::string> file = mods::gameShipTypeModelFile(type);
            if (!file) continue;
            OBR_TRY(Bytes shp, model("piece.obj"));
            addMember(*file, std::move(shp));
        }
        if (const std::optional<engine::CockpitEntry> cockpit = engine::shipTypeModelInfo(0)) {
            OBR_TRY(Bytes shp, model("cockpit.obj"));
            addMember(cockpit->model, std::move(shp));
        }
        return {};
    }

    Result<void> writeTextureCache() {
        std::vector<gw::CacheTexture> list;
        for (auto& [key, t] : textures_) list.push_back(t);
        Result<Bytes> cache = gw::textureCache(list);
        if (!cache) return fail("the texture cache can't hold these textures");
        return write(out_ / std::string(startup::game_file::texture_cache), *cache);
    }

    Result<void> writeArchive() {
        for (const auto& [name, bytes] : members_) OBR_TRY_VOID(write(work_ / "resource" / name, bytes));
        return runTool({"hog", "pack", (work_ / "resource").string(), (out_ / std::string(startup::game_file::resource_hog)).string()});
    }

    fs::path sources_, out_, work_;
    std::string& fault_;
    std::map<std::string, Bytes> members_;             // by member name, so the archive's order is fixed
    std::map<std::string, gw::CacheTexture> textures_;  // by lower-case name
    std::set<std::string> written_;
    std::map<std::string, Bytes> models_;  // by source name
};

}  // namespace

Result<void> buildGameFolder(const fs::path& sources, const fs::path& out, std::string& fault) {
    std::error_code ec;
    if (fs::exists(out, ec)) {
        fault = fmt::format("{} is there already", out.string());
        return Error::Invalid;
    }
    Builder builder(sources, out, fault);
    Result<void> built = builder.build();
    if (!built) {
        fs::remove_all(out, ec);
        fs::remove_all(out.parent_path() / (out.filename().string() + ".parts"), ec);
    }
    return built;
}

}  // namespace game_folder_builder
