#include "engine/draw2d/replacement_pictures.h"

#include <fmt/format.h>

#include "formats/game_files.h"

namespace engine {

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

Result<std::optional<core::Bytes>> readFromMods(void* context, std::string_view name) {
    return formats::readModFile(static_cast<const formats::ModFileMap*>(context), name);
}

}  // namespace

std::string_view pictureStem(std::string_view path) {
    // A drive letter and its colon belong to no component.
    if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
    while (!path.empty() && isSeparator(path.back())) path.remove_suffix(1);
    const std::size_t slash = path.find_last_of("/\\");
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    const std::size_t dot = path.rfind('.');
    if (dot != std::string_view::npos && dot != 0) path = path.substr(0, dot);
    return path;
}

Result<std::string> pictureBaseName(std::string_view path, std::uint64_t number, std::string_view extension) {
    std::string name = fmt::format("{}_{}{}", pictureStem(path), number, extension);
    if (name.size() > picture_name_room) return Error::NoSpaceLeft;
    return name;
}

std::optional<std::string> replacementPictureName(std::string_view game_name) {
    const std::string lookup = formats::gameFileLookupName(game_name);
    std::string_view folders(lookup);
    const std::size_t slash = folders.find_last_of('/');
    folders = slash == std::string_view::npos ? std::string_view() : folders.substr(0, slash + 1);
    std::string name = fmt::format("{}{}.png", folders, pictureStem(std::string_view(lookup).substr(folders.size())));
    if (name.size() > picture_name_room) return std::nullopt;
    return name;
}

formats::PngFileReader modsPngReader(const formats::ModFileMap* mods) {
    return {const_cast<formats::ModFileMap*>(mods), &readFromMods};
}

Result<formats::LoadedPngPicture> loadReplacementPicture(const formats::ModFileMap* mods, std::string_view game_name) {
    const std::optional<std::string> name = replacementPictureName(game_name);
    if (!name || mods == nullptr) return formats::LoadedPngPicture{};
    return formats::loadPngPicture(modsPngReader(mods), *name);
}

Result<std::optional<formats::RgbaPicture>> ModReplacementPictures::loadReplacementPicture(
    const formats::ModFileMap* mods, std::string_view name) {
    OBR_TRY(formats::LoadedPngPicture loaded, engine::loadReplacementPicture(mods, name));
    if (!loaded.found) return std::optional<formats::RgbaPicture>();
    formats::RgbaPicture picture;
    picture.pixels = std::move(loaded.picture.pixels);
    picture.width = loaded.picture.width;
    picture.height = loaded.picture.height;
    return std::optional<formats::RgbaPicture>(std::move(picture));
}

}  // namespace engine
