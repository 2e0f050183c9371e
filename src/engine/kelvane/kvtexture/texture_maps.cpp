#include "engine/kelvane/kvtexture/texture_maps.h"

#include <new>
#include <thread>

#include <fmt/format.h>
#include <xxhash.h>

#include "core/log.h"
#include "engine/kelvane/kvtexture/mip_chain.h"
#include "engine/kelvane/kvtexture/picture_files.h"
#include "engine/kelvane/kvtexture/texture_container.h"
#include "engine/kelvane/kvtexture/texture_formats.h"

namespace engine {
namespace {

constexpr std::string_view map_names[4] = {"picture", "normal map", "material map", "emissive map"};

void warn(std::string text) { core::logMessage(core::LogLevel::warning, "textures", text); }

struct TextureJob {
    const TextureImport* import = nullptr;
    TextureLevels levels;
    std::uint32_t size_limit = 8192;
    std::uint32_t picture_width = 0;
    std::uint32_t picture_height = 0;
    bool picture_size_known = false;
    std::uint8_t map = 0;
    bool failed = false;
};

// One uncompressed rgba8 part of a packed material map, or nothing after its warning.
Result<std::optional<Picture>> decodeTexturePart(const PictureFile& file) {
    if (file.kind == PictureFileKind::png) return decodeTexturePicture(file);
    auto container = readTextureContainer(file.kind == PictureFileKind::dds, file.contents);
    if (!container) {
        logTextureLeftOut(file.name, errorName(container.error()));
        return std::optional<Picture>();
    }
    if (isBlockFormat(container->format)) {
        logTextureLeftOut(file.name, "a map packed from parts takes them uncompressed");
        return std::optional<Picture>();
    }
    return decodeTexturePicture(file);
}

Result<TextureLevels> packMaterialMap(TextureJob& job) {
    constexpr TextureMapKind parts[3] = {TextureMapKind::occlusion, TextureMapKind::roughness, TextureMapKind::metallic};
    constexpr std::uint8_t defaults[3] = {255, 255, 0};
    std::optional<Picture> decoded[3];
    std::uint32_t w = job.picture_width, h = job.picture_height;
    bool size_set = job.picture_size_known;
    bool any = false;
    for (int k = 0; k < 3; ++k) {
        const PictureFile* file = job.import->file(parts[k]);
        if (!file) continue;
        OBR_TRY(std::optional<Picture> part, decodeTexturePart(*file));
        if (!part) continue;
        if (!size_set) {
            w = part->width, h = part->height, size_set = true;
        }
        if (part->width != w || part->height != h) {
            warn(fmt::format("{} is left out: it is {}x{} and its picture {}x{}", file->name, part->width, part->height, w, h));
            continue;
        }
        decoded[k] = std::move(part);
        any = true;
    }
    if (!any) return TextureLevels{};
    Picture packed;
    packed.width = w;
    packed.height = h;
    packed.pixels.resize(std::size_t{w} * h * 4);
    const std::size_t n = std::size_t{w} * h;
    for (std::size_t i = 0; i < n; ++i) {
        for (int k = 0; k < 3; ++k) packed.pixels[i * 4 + k] = decoded[k] ? decoded[k]->pixels[i * 4] : defaults[k];
        packed.pixels[i * 4 + 3] = 255;
    }
    for (auto& d : decoded) d.reset();
    return buildMipChain(std::move(packed), MipKind::data, job.size_limit);
}

Result<TextureLevels> runJob(TextureJob& job) {
    const TextureImport& im = *job.import;
    switch (job.map) {
    case 0: return loadTextureLevels(*im.file(TextureMapKind::picture), MipKind::color, job.size_limit);
    case 1: return loadTextureLevels(*im.file(TextureMapKind::normal), MipKind::normal, job.size_limit);
    case 3: return loadTextureLevels(*im.file(TextureMapKind::emissive), MipKind::color, job.size_limit);
    default:
        // An "_orm" file wins, even when it gives no levels: the parts are then not read.
        if (const PictureFile* orm = im.file(TextureMapKind::orm)) return loadTextureLevels(*orm, MipKind::data, job.size_limit);
        return packMaterialMap(job);
    }
}

void runTextureJob(TextureJob* job) {
    try {
        auto levels = runJob(*job);
        if (levels) job->levels = std::move(*levels);
        else job->failed = true;
    } catch (const std::bad_alloc&) {
        job->levels.clear();
        job->failed = true;
    }
}

bool jobHasWork(const TextureImport& im, std::uint8_t map) {
    switch (map) {
    case 1: return im.file(TextureMapKind::normal) != nullptr;
    case 2:
        return im.file(TextureMapKind::orm) || im.file(TextureMapKind::occlusion) || im.file(TextureMapKind::roughness) ||
               im.file(TextureMapKind::metallic);
    case 3: return im.file(TextureMapKind::emissive) != nullptr;
    default: return true;
    }
}

void checkMapAgainstPicture(TextureLevels& map, std::uint8_t which, const TextureLevels& picture, std::string_view file) {
    if (map.empty()) return;
    const TextureLevel& p0 = picture[0];
    const TextureLevel& m0 = map[0];
    if (m0.width != p0.width || m0.height != p0.height) {
        warn(fmt::format("the {} of {} is left out: it is {}x{} and its picture {}x{}", map_names[which], file, m0.width,
                         m0.height, p0.width, p0.height));
        map.clear();
    } else if (map.size() < picture.size()) {
        warn(fmt::format("the {} of {} is left out: it has {} mipmap levels and its picture {}", map_names[which], file,
                         map.size(), picture.size()));
        map.clear();
    } else if (map.size() > picture.size()) {
        map.resize(picture.size());
    }
}

}  // namespace

std::uint64_t textureSourceHash(const TextureImport& import) {
    XXH3_state_t* state = XXH3_createState();
    if (!state) return 0;
    XXH3_64bits_reset(state);
    auto u32 = [&](std::uint32_t v) {
        std::uint8_t b[4];
        for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
        XXH3_64bits_update(state, b, 4);
    };
    u32(4);
    u32(import.size_limit);
    if (import.tint) {
        const std::uint8_t t = static_cast<std::uint8_t>(tintLetter(*import.tint));
        XXH3_64bits_update(state, &t, 1);
    }
    for (std::uint32_t k = 0; k < 7; ++k) {
        const auto& f = import.files[k];
        if (!f) continue;
        u32(k);
        const std::uint8_t kind = static_cast<std::uint8_t>(f->kind);
        XXH3_64bits_update(state, &kind, 1);
        const std::uint64_t len = f->contents.size();
        u32(static_cast<std::uint32_t>(len));
        u32(static_cast<std::uint32_t>(len >> 32));
        XXH3_64bits_update(state, f->contents.data(), f->contents.size());
    }
    const std::uint64_t hash = XXH3_64bits_digest(state);
    XXH3_freeState(state);
    return hash;
}

Result<FoundTextureMaps> findTextureMaps(const ModFileReader& reader, std::string_view name, std::uint32_t size_limit,
                                         const CompressionService& compressor, std::optional<Tint> tint) {
    FoundTextureMaps found;
    TextureImport im;
    im.compressor = compressor;
    im.size_limit = size_limit;
    im.tint = tint;
    OBR_TRY(std::optional<PictureFile> picture, findPictureFile(reader, name, ""));
    if (!picture) return found;  // no picture: the maps are not looked for
    im.files[0] = std::move(picture);
    for (std::size_t k = 1; k < 7; ++k) {
        OBR_TRY(im.files[k], findPictureFile(reader, name, texture_map_suffixes[k]));
    }
    im.source_hash = textureSourceHash(im);
    try {
        im.key.clear();
        if (tint) im.key.push_back(tintLetter(*tint));
        im.key.append(name);
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    if (compressor.present && compressor.jobs && compressor.jobs->read_cached_texture && compressor.context) {
        OBR_TRY(std::optional<TextureImage> cached,
                compressor.jobs->read_cached_texture(*compressor.context, im.key, im.source_hash));
        if (cached) {
            found.cached = std::move(cached);
            return found;
        }
    }
    found.import = std::move(im);
    return found;
}

void prepareTextureMaps(TextureImport& import) {
    const PictureFile& picture = *import.file(TextureMapKind::picture);
    TextureJob jobs[4];
    for (std::uint8_t m = 0; m < 4; ++m) {
        jobs[m].import = &import;
        jobs[m].size_limit = import.size_limit;
        jobs[m].map = m;
    }
    if (picture.kind == PictureFileKind::png) {
        if (auto header = readTexturePngHeader(picture.contents)) {
            jobs[2].picture_width = header->width, jobs[2].picture_height = header->height;
            jobs[2].picture_size_known = true;
        }
    } else if (auto c = readTextureContainer(picture.kind == PictureFileKind::dds, picture.contents)) {
        jobs[2].picture_width = c->width, jobs[2].picture_height = c->height;
        jobs[2].picture_size_known = true;
    }
    std::vector<std::thread> threads;
    threads.reserve(3);
    for (std::uint8_t m = 1; m < 4; ++m) {
        if (!jobHasWork(import, m)) continue;
        try {
            threads.emplace_back(runTextureJob, &jobs[m]);
        } catch (...) {
            runTextureJob(&jobs[m]);  // a thread that can't start: the job runs here
        }
    }
    runTextureJob(&jobs[0]);
    for (std::thread& t : threads) t.join();
    const bool failed = jobs[0].failed || jobs[1].failed || jobs[2].failed || jobs[3].failed;
    if (failed || jobs[0].levels.empty()) {
        if (failed) import.error = Error::OutOfMemory;
        return;
    }
    for (std::uint8_t m = 1; m < 4; ++m) checkMapAgainstPicture(jobs[m].levels, m, jobs[0].levels, picture.name);
    TextureImage texture;
    texture.levels = std::move(jobs[0].levels);
    texture.normal_maps = std::move(jobs[1].levels);
    texture.material_maps = std::move(jobs[2].levels);
    texture.emissive_maps = std::move(jobs[3].levels);
    import.texture = std::move(texture);
}

}  // namespace engine
