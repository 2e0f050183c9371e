#include "formats/loading_screen.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/log.h"
#include "formats/names.h"

namespace formats {

namespace {
constexpr std::size_t max_picture_name = 256;

void release(LoadingScreenPicture& picture) {
    picture.texture.reset();
    picture.name.clear();
    picture.held = false;
}

}  // namespace

FramePixels loadingFrameSize(const LoadingScreenHost& host) {
    if (auto fixed = host.fixedFrameSize()) return *fixed;
    const FramePixels window = host.windowSizeInPixels();
    const std::uint64_t scale = host.renderScalePercent();
    auto side = [&](std::uint32_t pixels) {
        const std::uint64_t v = (std::uint64_t{std::max<std::uint32_t>(pixels, 1)} * scale + 50) / 100;
        return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(v, 1, 0xFFFFFFFFu));
    };
    return {side(window.width), side(window.height)};
}

Result<void> showLoadingScreen(LoadingScreenContext& run, LoadingScreenHost& host, const LoadingScreenRequest& request) {
    host.pumpEvents();
    LoadingScreenPicture& held = *run.picture;
    if (!equalsIgnoringAsciiCase(request.picture, held.name)) {
        Result<std::unique_ptr<SlotTexture>> loaded = Error::NameTooLong;
        if (request.picture.size() <= max_picture_name) loaded = host.loadScreenPicture(request.picture);
        release(held);
        if (loaded) {
            held.texture = std::move(*loaded);
            held.name = std::string(request.picture);
            held.held = true;
        } else {
            core::logMessage(core::LogLevel::warning, "loading",
                             fmt::format("the loading screen's {} is left out: {}", request.picture, errorName(loaded.error())));
        }
    }

    const FramePixels size = loadingFrameSize(host);
    if (host.scriptsRunning() && run.scripts_previous_frame_ns) {
        const std::uint64_t now = host.ticksNs();
        const std::uint64_t previous = *run.scripts_previous_frame_ns;
        const float seconds = now > previous ? static_cast<float>(static_cast<double>(now - previous) / 1e9) : 0.0f;
        const float scale = std::min(static_cast<float>(size.width) / 640.0f, static_cast<float>(size.height) / 480.0f);
        host.runScriptsFrame(seconds, size, scale);
        *run.scripts_previous_frame_ns = now;
    }

    std::optional<std::string_view> caption;
    if (request.with_caption && run.strings && request.caption_id >= 1 && request.caption_id <= run.strings->size())
        caption = languageString(*run.strings, request.caption_id);

    host.resetFrameScratch();
    return host.renderFrame(held, caption, size);
}

}  // namespace formats
