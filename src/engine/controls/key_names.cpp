#include "engine/controls/key_names.h"

#include <fmt/format.h>

#include "core/log.h"
#include "formats/language.h"
#include "platform/keyboard.h"

namespace engine {

void rebuildKeyNames(KeyNameTable& names, KeyNameSource source) {
    if (source == nullptr) source = platform::keyNameForScancode;
    constexpr std::string_view unknown = "Unknown";
    for (int code = 0; code < platform::game_key_count; ++code) {
        KeyNameEntry& entry = names[static_cast<std::size_t>(code)];
        const auto scancode = platform::scancodeForGameKey(code);
        const std::string name = scancode ? source(*scancode) : std::string();
        entry.length = static_cast<std::uint8_t>(formats::utf8ToGameText(entry.text, name).size());
        if (entry.length == 0) {
            std::copy(unknown.begin(), unknown.end(), entry.text.begin());
            entry.length = static_cast<std::uint8_t>(unknown.size());
        }
    }
}

std::optional<core::Bytes> readDefaultControlsFile(const GameFolderReader& read) {
    auto bytes = read("default.txt");
    const Error error = !bytes ? bytes.error() : Error::FileNotFound;
    if (bytes && *bytes) return std::move(**bytes);
    core::logMessage(core::LogLevel::warning, "default", fmt::format("can't read default.txt: {}", errorName(error)));
    return std::nullopt;
}

}  // namespace engine
