#include "scripting/game_mode_progress.h"

#include "scripting/plain_value.h"
#include "scripting/storage.h"

namespace scripting {

std::string_view gameModeKey(std::string_view qualified_name) {
    const std::size_t colon = qualified_name.rfind(':');
    return colon == std::string_view::npos ? qualified_name : qualified_name.substr(colon + 1);
}

std::uint32_t gameModeProgress(const PlainValue* stored, std::uint32_t mission_count) {
    if (!stored || stored->tag != PlainValue::Tag::number) return 0;
    const double value = stored->number;
    // NaN fails both tests.
    if (!(value >= 0 && value < double(mission_count))) return 0;
    return std::uint32_t(value);
}

std::uint32_t storedGameModeProgress(const ScriptStorage& storage, std::string_view mod,
                                     std::string_view qualified_name, std::uint32_t mission_count) {
    return gameModeProgress(findStorageValue(storage, mod, "campaigns", gameModeKey(qualified_name)), mission_count);
}

}  // namespace scripting
