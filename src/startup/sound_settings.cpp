#include "startup/sound_settings.h"

namespace startup {

std::optional<engine::SoundOptions> engineSoundOptions(const std::optional<SoundOptions>& sound) {
    if (!sound) return std::nullopt;
    engine::SoundOptions out;
    if (sound->mix.kind == SoundMix::Kind::original) {
        out.original = true;
    } else {
        const OwnMix& own = sound->mix.own;
        out.environment_gain = own.generic_reverb_level;
        out.cockpit_gain = own.incar_reverb_level;
        out.low_frequency_gain = own.lfe_level;
        out.hrtf = own.hrtf == HrtfMode::on    ? engine::HrtfChoice::on
                   : own.hrtf == HrtfMode::off ? engine::HrtfChoice::off
                                               : engine::HrtfChoice::automatic;
        out.reverb = own.reverb;
        out.air_absorption = own.air_absorption;
    }
    out.compressor.reset();
    if (const auto& c = sound->compressor) {
        out.compressor = engine::CompressorSettings{c->threshold_db, c->ratio,      c->knee_db,
                                                    c->attack_s,     c->release_s,  c->makeup_db,
                                                    c->ceiling_db,   c->limiter_attack_s, c->limiter_release_s};
    }
    return out;
}

}  // namespace startup
