#include "mods/ship_type_catalog.h"

namespace mods {

DefinitionShipTypeCatalog::DefinitionShipTypeCatalog(std::span<const formats::ShipTypeFiles> game,
                                                     const ModShipTypes& ship_types)
    : game_(game) {
    for (const ModShipType& t : ship_types.entries) {
        formats::ModShipTypeFiles files;
        files.model = t.fields.model;
        files.schematic = t.fields.schematic.value_or("");
        files.base_type = t.base;
        formats::ShipTypePictureInfo info;
        const std::optional<std::string>* pictures[2] = {&t.fields.wire_frame, &t.fields.wing_icon};
        for (std::size_t k = 0; k < 2; ++k) {
            info.named[k] = pictures[k]->has_value();
            files.pictures[k] = pictures[k]->value_or("");
        }
        mods_.push_back(std::move(files));
        pictures_.push_back(info);
    }
}

formats::ShipTypeFiles DefinitionShipTypeCatalog::gameShipType(std::uint32_t type) const {
    return type < game_.size() ? game_[type] : formats::ShipTypeFiles{};
}

formats::ShipTypePictureInfo DefinitionShipTypeCatalog::shipTypeModelInfo(std::uint32_t type) const {
    if (type < first_mod_ship_type || type - first_mod_ship_type >= pictures_.size()) return {};
    return pictures_[type - first_mod_ship_type];
}

}  // namespace mods
