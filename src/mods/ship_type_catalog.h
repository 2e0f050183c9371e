// The ship type catalogue the model library reads: the game's types from the table handed in,
// the mods' types from their definitions (model, schematic, and the wireframe and wing icon as
// their two further pictures).
#pragma once
#include <span>
#include <vector>

#include "formats/model_library.h"
#include "mods/mod_definitions.h"

namespace mods {

class DefinitionShipTypeCatalog final : public formats::ShipTypeCatalog {
public:
    // `game` by game ship type (a type past its end has no model); `ship_types` stays in place.
    DefinitionShipTypeCatalog(std::span<const formats::ShipTypeFiles> game, const ModShipTypes& ship_types);

    formats::ShipTypeFiles gameShipType(std::uint32_t type) const override;
    std::size_t modShipTypeCount() const override { return mods_.size(); }
    const formats::ModShipTypeFiles& modShipType(std::size_t index) const override { return mods_[index]; }
    formats::ShipTypePictureInfo shipTypeModelInfo(std::uint32_t type) const override;

private:
    std::span<const formats::ShipTypeFiles> game_;
    std::vector<formats::ModShipTypeFiles> mods_;
    std::vector<formats::ShipTypePictureInfo> pictures_;
};

}  // namespace mods
