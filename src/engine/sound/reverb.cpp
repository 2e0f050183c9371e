#include "engine/sound/reverb.h"

#include "platform/audio.h"

namespace engine {

const std::array<ReverbPreset, 3> environment_presets = {{
    {{1, 1, 0.3162f, 0.8913f, 1, 1.49f, 0.83f, 1, 0.05f, 0.007f, 1.2589f, 0.011f, 0.25f, 0, 0.25f, 0, 0.9943f, 5000,
      250, 0},
     1},
    {{0.3645f, 0.81f, 0.3162f, 0.631f, 0.8913f, 3.89f, 0.38f, 0.61f, 0.3162f, 0.056f, 0.8913f, 0.035f, 0.233f, 0.28f,
      0.25f, 0, 0.9943f, 3316.1f, 458.2f, 0},
     1},
    {{0.1715f, 0.56f, 0.1778f, 0.7079f, 0.8913f, 0.79f, 0.81f, 0.55f, 1.4125f, 0.007f, 1.7783f, 0.018f, 0.181f, 0.31f,
      0.25f, 0, 0.9943f, 3316.1f, 458.2f, 0},
     1},
}};

const ReverbPreset cockpit_preset = {{0.0832f, 0.8f, 0.3162f, 1, 0.7943f, 0.17f, 2, 0.41f, 1.7783f, 0.007f, 0.7079f,
                                      0.015f, 0.25f, 0, 0.25f, 0, 0.9943f, 10268.2f, 251, 0},
                                     1};

bool isHeadphoneName(const std::optional<std::string>& name) {
    if (!name) return false;
    std::string lower = *name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (std::string_view word : {"headphone", "headset", "earphone", "airpods", "buds"})
        if (lower.find(word) != std::string::npos) return true;
    return false;
}

std::optional<std::string> defaultDeviceName() {
    return platform::getAudioDeviceName(platform::audio_device_default_playback);
}

}  // namespace engine
