// save info and save ls: the game's saved games (an IFF "FORM" of type "SAVE") read without
// starting the game. Only reading; a saved game is never written here.
#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "tool/commands.h"
#include "tool/io.h"
#include "tool/save_form.h"

namespace tool {
namespace {

struct ChunkView {
    std::string_view id;
    core::ByteSpan data;
    std::uint64_t next;
};

// The chunk at `pos` of `area`, its data cut to the area's end; nothing without 8 header bytes.
std::optional<ChunkView> chunkAt(core::ByteSpan area, std::uint64_t pos) {
    if (pos > area.size() || area.size() - pos < 8) return std::nullopt;
    const auto at = static_cast<std::size_t>(pos);
    const std::uint32_t size = *core::readU32be(area, at + 4);
    const std::size_t available = std::min<std::size_t>(size, area.size() - at - 8);
    return ChunkView{core::asText(area.subspan(at, 4)), area.subspan(at + 8, available),
                     static_cast<std::uint64_t>(at) + 8 + size + (size & 1)};
}

// The first chunk with `id` among the form's chunks.
std::optional<core::ByteSpan> findChunk(core::ByteSpan form, std::string_view id) {
    for (std::uint64_t pos = 0;;) {
        auto c = chunkAt(form, pos);
        if (!c) return std::nullopt;
        if (c->id == "FORM" && c->data.size() < 4) return std::nullopt;
        if (c->id == id) return c->data;
        pos = c->next;
    }
}

template <std::size_t N>
void fill(std::array<std::uint8_t, N>& field, core::ByteSpan form, std::string_view id) {
    if (auto data = findChunk(form, id)) std::memcpy(field.data(), data->data(), std::min(N, data->size()));
}

}  // namespace

SaveForm readSaveForm(core::ByteSpan file) {
    SaveForm save;
    for (std::uint64_t pos = 0;;) {
        auto c = chunkAt(file, pos);
        if (!c) return save;
        if (c->id == "FORM") {
            if (c->data.size() < 4) return save;
            if (core::asText(c->data.first(4)) == "SAVE") {
                core::ByteSpan form = c->data.subspan(4);
                if (auto name = findChunk(form, "NAME")) {
                    std::string_view text = core::asText(*name);
                    text = text.substr(0, std::min<std::size_t>(text.find('\0'), 47));
                    save.name.assign(text);
                }
                fill(save.summary, form, "MISS");
                fill(save.version, form, "VERS");
                fill(save.variables, form, "VARS");
                fill(save.pool_entry, form, "PILO");
                fill(save.wing, form, "ALPH");
                save.found = true;
                return save;
            }
        }
        pos = c->next;
    }
}

namespace {

bool lessFolded(const std::string& a, const std::string& b) {
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c; };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return fold(static_cast<unsigned char>(x)) < fold(static_cast<unsigned char>(y)); });
}

bool endsWithIff(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return tail == ".iff";
}

Result<void> listSaves(std::string_view folder, const ToolContext& ctx) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder), ec);
    if (ec) return errorFromErrno(ec.value());
    std::vector<std::string> names;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return errorFromErrno(ec.value());
        std::error_code sec;
        if (!fs::is_regular_file(it->symlink_status(sec)) || sec) continue;
        std::string name = it->path().filename().string();
        if (endsWithIff(name)) names.push_back(std::move(name));
    }
    if (ec) return errorFromErrno(ec.value());
    std::stable_sort(names.begin(), names.end(), lessFolded);
    for (const std::string& name : names) {
        OBR_TRY(core::Bytes bytes, readInputFile(joinPath(folder, name)));
        SaveForm save = readSaveForm(bytes);
        if (!save.found) {
            ctx.out.print("{}: not a saved game\n", name);
        } else {
            const std::int32_t mission = static_cast<std::int32_t>(*core::readU32le(save.summary, 0));
            std::string_view call_sign = core::asText(core::ByteSpan(save.summary).subspan(4, 32));
            call_sign = call_sign.substr(0, call_sign.find('\0'));
            ctx.out.print("{}: {}, mission {}, {}\n", name, save.name, mission, call_sign);
        }
        OBR_TRY_VOID(ctx.out.status());
    }
    return {};
}

}  // namespace

Result<void> runSaveCommand(const SaveCommand& c, const ToolContext& ctx) {
    if (c.sub == SaveCommand::Sub::ls) return listSaves(c.folder, ctx);
    OBR_TRY(core::Bytes bytes, readInputFile(std::string(c.file)));
    SaveForm save = readSaveForm(bytes);
    if (!save.found) {
        ctx.out.put("not a saved game: no SAVE form\n");
        return ctx.out.status();
    }
    OBR_TRY_VOID(printSaveInfo(ctx.out, save));
    return ctx.out.status();
}

}  // namespace tool
