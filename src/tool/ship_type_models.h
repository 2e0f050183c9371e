// The model file of each of the game's 256 ship types, through which the mission listings find a
// ship's model beside the mission. The game's own names are its data, not the tool's: the
// default table names no file, and a table with names is handed in by whoever has them.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tool {

class ShipTypeModels {
public:
    static constexpr std::size_t type_count = 256;
    // The types from 244 on are the first types' models, drawn as targets.
    static constexpr std::size_t first_target_type = 244;
    static constexpr std::string_view target_prefix = "t_";

    // No type has a model.
    ShipTypeModels() = default;
    // Types 0 to 243 from `names` in type order (an empty name, or a type past the span: no model);
    // types 244 to 255 take the files of types 0 to 11 with the prefix "t_".
    explicit ShipTypeModels(std::span<const std::string_view> names);

    // The model file of a ship type; none above 255 or when the type has no model.
    std::optional<std::string_view> modelFile(std::uint32_t type) const;

private:
    std::array<std::string, type_count> files_;
};

// The table the tool lists missions with.
const ShipTypeModels& defaultShipTypeModels();

}  // namespace tool
