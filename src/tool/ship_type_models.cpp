#include "tool/ship_type_models.h"

namespace tool {

ShipTypeModels::ShipTypeModels(std::span<const std::string_view> names) {
    for (std::size_t t = 0; t < first_target_type && t < names.size(); ++t) files_[t] = std::string(names[t]);
    for (std::size_t t = first_target_type; t < type_count; ++t) {
        const std::string& model = files_[t - first_target_type];
        if (!model.empty()) files_[t] = std::string(target_prefix) + model;
    }
}

std::optional<std::string_view> ShipTypeModels::modelFile(std::uint32_t type) const {
    if (type >= type_count || files_[type].empty()) return std::nullopt;
    return files_[type];
}

const ShipTypeModels& defaultShipTypeModels() {
    static const ShipTypeModels table;
    return table;
}

}  // namespace tool
