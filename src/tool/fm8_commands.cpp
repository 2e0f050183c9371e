// fm8 info, extract and encode: the face films shown beside radio lines.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "formats/film.h"
#include "formats/png.h"
#include "tool/commands.h"
#include "tool/film_frames.h"
#include "tool/io.h"
#include "tool/listing.h"

namespace tool {
namespace {

constexpr std::uint64_t frame_file_cap = 64ull << 20;

Result<void> info(const Fm8Command& c, const ToolContext& ctx) {
    OBR_TRY(core::Bytes film, readInputFile(std::string(c.film)));
    ctx.out.put("   #  chunk  bytes\n");
    formats::FilmDecoder decoder;
    std::uint64_t frames = 0, keys = 0, failed = 0, number = 0;
    std::optional<Error> first_error;
    for (std::size_t pos = 0; film.size() - pos >= 8; ++number) {
        const std::uint32_t size = *core::readU32le(film, pos + 4);
        if (size < 8 || size > film.size() - pos) break;
        const std::span<std::uint8_t> chunk = std::span(film).subspan(pos, size);
        pos += size;
        const formats::FilmChunkKind kind = formats::filmChunkKind(chunk);
        formats::scrambleFilmChunk(chunk);
        ctx.out.print("{:>4}  {}   {:>5}\n", number, core::asText(chunk.first(4)), size);
        auto ready = formats::decodeFilmFrame(decoder, chunk);
        if (!ready) {
            ++failed;
            if (!first_error) first_error = ready.error();
        } else if (*ready) {
            ++frames;
            if (kind == formats::FilmChunkKind::key_frame) ++keys;
        }
        if (kind == formats::FilmChunkKind::end) break;
    }
    ctx.out.print("\n{} frames of {} x {}, {} of them key frames, {:.2f} s at 15 a second", frames, decoder.width, decoder.height, keys,
                  static_cast<double>(frames) / 15.0);
    if (decoder.see_through) ctx.out.print(", see-through entry {}", *decoder.see_through);
    if (failed > 0) ctx.out.print(", {} couldn't be decoded", countNoun(failed, "chunk", "chunks"));
    ctx.out.put("\n");
    // A stream that gives no picture is not a film, whatever its listing showed.
    if (frames == 0) {
        OBR_TRY_VOID(ctx.out.status());
        return first_error.value_or(Error::NotAFilm);
    }
    return ctx.out.status();
}

Result<void> extract(const Fm8Command& c, const ToolContext& ctx) {
    OBR_TRY(core::Bytes film, readInputFile(std::string(c.film)));
    const std::string_view base = nameStem(pathBaseName(c.film));
    OBR_TRY_VOID(checkFilmHasFrames(film, true));
    OBR_TRY(std::uint64_t written, writeFilmFrames(ctx, film, true, base, c.out_dir));
    ctx.out.print("wrote {} to {}\n", countNoun(written, "frame", "frames"), c.out_dir);
    return ctx.out.status();
}

bool isPngName(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& ch : tail)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return tail == ".png";
}

Result<void> encode(const Fm8Command& c, const ToolContext& ctx) {
    OBR_TRY(std::vector<std::string> names, listFileNames(c.frames_dir));
    std::erase_if(names, [](const std::string& name) { return !isPngName(name); });
    if (names.empty()) {
        ctx.out.print("{} has no PNG files\n", c.frames_dir);
        return Error::NoFrames;
    }
    std::sort(names.begin(), names.end());
    std::vector<formats::Picture> pictures;
    for (const std::string& name : names) {
        const std::string path = joinPath(c.frames_dir, name);
        OBR_TRY(core::Bytes bytes, core::readWholeFile(core::current_folder, path, frame_file_cap));
        OBR_TRY(formats::Picture picture, formats::readPng(bytes));
        if (!pictures.empty() && (picture.width != pictures[0].width || picture.height != pictures[0].height)) {
            ctx.out.print("{} is {} by {}, where the first frame is {} by {}\n", name, picture.width, picture.height, pictures[0].width,
                          pictures[0].height);
            return Error::BadFrames;
        }
        pictures.push_back(std::move(picture));
    }
    const std::uint32_t width = pictures[0].width, height = pictures[0].height;
    if (width > 65535 || height > 65535) return Error::BadFrames;
    std::vector<core::ByteSpan> frames;
    for (const formats::Picture& p : pictures) frames.emplace_back(p.pixels);
    auto film = formats::encodeFaceFilm(width, height, frames);
    if (!film) {
        if (film.error() == Error::BadFrames)
            ctx.out.print("the frames are {} by {}, which isn't a whole number of 4 by 4 blocks\n", width, height);
        return film.error();
    }
    OBR_TRY_VOID(core::writeFileAtomically(c.film, *film));
    ctx.out.print("wrote {} of {} by {} to {}, {}\n", countNoun(pictures.size(), "frame", "frames"), width, height, c.film,
                  countNoun(film->size(), "byte", "bytes"));
    return ctx.out.status();
}

}  // namespace

Result<void> runFm8Command(const Fm8Command& c, const ToolContext& ctx) {
    switch (c.sub) {
    case Fm8Command::Sub::info: return info(c, ctx);
    case Fm8Command::Sub::extract: return extract(c, ctx);
    case Fm8Command::Sub::encode: return encode(c, ctx);
    }
    return Error::Usage;
}

}  // namespace tool
