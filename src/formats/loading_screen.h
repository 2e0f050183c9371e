// The loading screen: one frame with a picture held across calls and, optionally, a caption from
// the language strings. The window, the GPU, the scripts and the drawing are the run's; they
// come in through LoadingScreenHost.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "formats/language.h"
#include "formats/texture_slot.h"

namespace formats {

struct FramePixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Held by the run between calls.
struct LoadingScreenPicture {
    std::string name;  // at most 256 bytes
    std::unique_ptr<SlotTexture> texture;
    bool held = false;
};

struct LoadingScreenRequest {
    std::string_view picture;
    std::uint32_t caption_id = 0;  // a LANGUAGE.DLL string id; 0 for none
    bool with_caption = false;
};

class LoadingScreenHost {
public:
    virtual ~LoadingScreenHost() = default;
    virtual void pumpEvents() = 0;
    // The screens' picture loader: the picture as a texture.
    virtual Result<std::unique_ptr<SlotTexture>> loadScreenPicture(std::string_view name) = 0;
    virtual std::optional<FramePixels> fixedFrameSize() const = 0;
    virtual FramePixels windowSizeInPixels() const = 0;
    virtual std::uint8_t renderScalePercent() const = 0;
    virtual bool scriptsRunning() const = 0;
    virtual std::uint64_t ticksNs() const = 0;
    virtual void runScriptsFrame(float seconds, FramePixels size, float interface_scale) = 0;
    virtual void resetFrameScratch() = 0;
    // Renders the (empty) scene with the loading screen's overlay: the held picture, the caption,
    // the version label and the scripts' drawings.
    virtual Result<void> renderFrame(const LoadingScreenPicture& picture, std::optional<std::string_view> caption,
                                     FramePixels size) = 0;
};

struct LoadingScreenContext {
    LoadingScreenPicture* picture = nullptr;
    const LanguageStrings* strings = nullptr;       // LANGUAGE.DLL's
    std::uint64_t* scripts_previous_frame_ns = nullptr;  // the scripts' previous frame's tick reading
};

// The frame's size: the fixed size, else the window's pixels scaled by the render scale.
FramePixels loadingFrameSize(const LoadingScreenHost& host);
// Draws one loading frame; a picture that can't be loaded is left out with a warning.
Result<void> showLoadingScreen(LoadingScreenContext& run, LoadingScreenHost& host, const LoadingScreenRequest& request);

}  // namespace formats
