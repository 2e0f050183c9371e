#include "engine/game/gameobj/model_loader.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "formats/mod_source.h"

namespace engine {

namespace {

void putU32(formats::ShpAttachment& a, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) a.bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

void translateModNumbers(formats::ShpModel& model, std::string_view mod, const ModNumbers& numbers) {
    for (formats::ModelPart& part : model.parts)
        for (formats::ShpAttachment& a : part.attachments) {
            if (a.kind() == static_cast<std::uint32_t>(formats::AttachmentKind::missile) && numbers.missile) {
                if (auto type = numbers.missile(numbers.context, mod, a.slot())) putU32(a, 52, *type);
                for (std::size_t v = 0; v < 4; ++v) {
                    const std::uint32_t word = a.u32(56 + 4 * v);
                    if (auto type = numbers.missile(numbers.context, mod, word & 0xFFFF))
                        putU32(a, 56 + 4 * v, (word & 0xFFFF0000u) | (*type & 0xFFFF));
                }
            }
            if (a.kind() == static_cast<std::uint32_t>(formats::AttachmentKind::gun_muzzle) && numbers.gun)
                if (auto type = numbers.gun(numbers.context, mod, a.gunType())) putU32(a, 100, *type);
        }
}

Result<formats::LoadedShipModel> GameModelLoader::loadShipModel(const formats::GameFiles& files, std::string_view name,
                                                                formats::MeshOptions) {
    OBR_TRY(core::Bytes bytes, formats::readGameFile(files, name));
    OBR_TRY(formats::ShpModel model, formats::readShpModel(bytes));
    if (numbers_ && files.mods)
        if (const auto found = files.mods->findModFile(name); found && found->source < files.mods->sources().size())
            translateModNumbers(model, files.mods->sources()[found->source].name, *numbers_);
    OBR_TRY(std::unique_ptr<ModelRenderData> meshes, buildModelMeshes(*allocator_, materials_, model, options_));
    return formats::LoadedShipModel{std::move(model), std::move(meshes)};
}

std::optional<LoadedModel> LibrarySubModels::loadSubModel(std::string_view file_name) {
    const formats::LibraryEntry entry = library_->mountLibraryModel(file_name);
    const auto* meshes = dynamic_cast<const ModelRenderData*>(entry.meshes);
    if (!entry.model || !meshes) return std::nullopt;
    return LoadedModel{entry.model, meshes};
}

}  // namespace engine
