#include "tool/mounted_models.h"

#include <array>
#include <memory>

#include "formats/names.h"
#include "formats/shp.h"
#include "tool/dte_listings.h"
#include "tool/io.h"
#include "tool/shp_tools.h"

namespace tool {
namespace {

constexpr std::size_t mount_slots = 20;

// By slot; an empty name mounts nothing.
constexpr std::array<std::string_view, mount_slots> gun_models = {
    "01_lasr_can.shp", "02_gat_laser.shp", "03_proton.shp", "04_pulse_las.shp", "05_tachyon_gun.shp",      // 0-4
    "06_neutron_gun.shp", "07_mass_ion.shp", "08_gat_plasma.shp", "09_rus_btur.shp", "10_rus_stur.shp",    // 5-9
    "11_al_mtur.shp", "12_light_gun.shp", "13_al_stur.shp", "14_al_stur.shp", "al_mis_tur.shp",            // 10-14
    "coal_mis_tur.shp", "allied_cap_gun.shp", "col_cap_gun.shp", "gun_base.shp", "small gun_base.shp",    // 15-19
};
constexpr std::array<std::string_view, mount_slots> pod_models = {
    "01_cargo_pod.shp", "02_rus_pod.shp", "", "", "", "fuel_pod1.shp",  // 0-5, the rest unnamed
};

constexpr std::uint32_t component_flag = 2;  // part record flags, u32 at 240

// One walk's list and its budget of models visited, components listed and mounts looked up.
struct Walk {
    std::vector<ModelComponent>& list;
    MountedModels& models;
    std::uint64_t steps = 0;

    bool spend() { return ++steps <= max_component_walk; }
};

Result<void> gather(Walk& walk, const formats::ShpModel& model, std::string_view file_name, std::uint64_t depth) {
    if (depth > max_mount_depth) return Error::MountsTooDeep;
    if (!walk.spend()) return Error::TooManyRecords;
    for (std::size_t i = 0; i < model.parts.size(); ++i) {
        const formats::ShpPartRecord& part = model.parts[i].record;
        if (!(part.u32(240) & component_flag)) continue;
        if (!walk.spend()) return Error::TooManyRecords;
        walk.list.push_back({std::string(file_name), &part, i, depth});
    }
    for (const formats::ModelPart& part : model.parts) {
        for (const formats::ShpAttachment& attachment : part.attachments) {
            const std::string_view mounted = mountedModelFiles(attachment.kind(), attachment.slot());
            if (mounted.empty()) continue;
            if (!walk.spend()) return Error::TooManyRecords;
            OBR_TRY(const formats::ShpModel* found, loadMountedModel(walk.models, mounted));
            if (found) OBR_TRY_VOID(gather(walk, *found, mounted, depth + 1));
        }
    }
    return {};
}

}  // namespace

std::string_view mountedModelFiles(std::uint32_t attachment_kind, std::uint32_t slot) {
    if (slot >= mount_slots) return {};
    switch (static_cast<formats::AttachmentKind>(attachment_kind)) {
    case formats::AttachmentKind::gun: return gun_models[slot];
    case formats::AttachmentKind::pod: return pod_models[slot];
    default: return {};
    }
}

Result<const formats::ShpModel*> loadMountedModel(MountedModels& models, std::string_view file_name) {
    std::string key = formats::lowerAscii(file_name);
    if (const auto kept = models.models.find(key); kept != models.models.end()) return kept->second.get();
    std::shared_ptr<const formats::ShpModel> model;
    if (const auto listed = models.names.find(key); listed != models.names.end()) {
        // Only a name the folder listed is joined to the folder, never the name asked for.
        OBR_TRY(const core::Bytes bytes, core::readWholeFile(core::current_folder, joinPath(models.path, listed->second), mounted_model_cap + 1));
        OBR_TRY(formats::ShpModel read, readWholeShpModel(bytes));
        model = std::make_shared<const formats::ShpModel>(std::move(read));
    }
    const formats::ShpModel* result = model.get();
    models.models.emplace(std::move(key), std::move(model));
    return result;
}

Result<std::vector<ModelComponent>> collectModelComponents(const formats::ShpModel& model, std::string_view file_name,
                                                           MountedModels& models) {
    std::vector<ModelComponent> list;
    if (!(model.header.flags() & 1)) return list;
    OBR_TRY_VOID(gatherModelComponents(list, model, file_name, 0, models));
    list.shrink_to_fit();
    return list;
}

Result<void> gatherModelComponents(std::vector<ModelComponent>& list, const formats::ShpModel& model, std::string_view file_name,
                                   std::uint64_t depth, MountedModels& models) {
    Walk walk{list, models};
    return gather(walk, model, file_name, depth);
}

}  // namespace tool
