#include "engine/sound/bank_sounds.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/log.h"
#include "engine/sound/backend.h"
#include "formats/game_files.h"
#include "formats/wave.h"

namespace engine {

Result<SoundBank> bankWithoutModSounds(void*, const formats::GameFiles&, core::Bytes image, std::string_view) {
    SoundBank bank;
    bank.image = std::move(image);
    OBR_TRY(bank.directory, formats::parseSoundBank(bank.image));
    return bank;
}

std::optional<SoundBank> loadSoundBank(const BankLoader& loader, std::string_view name) {
    auto image = formats::readGameFile(*loader.files, name);
    Result<SoundBank> bank = image ? loader.merge(loader.merge_context, *loader.files, std::move(*image), name)
                                   : Result<SoundBank>(image.error());
    if (!bank) {
        core::logMessage(core::LogLevel::warning, "sound",
                         fmt::format("the bank {} is left out: {}", name, errorName(bank.error())));
        return std::nullopt;
    }
    return std::move(*bank);
}

void attachSoundBackend(SoundSystem& sound, SoundBackend& backend, std::uint8_t voices) {
    sound.backend = &backend;
    backend.setReverbPreset(0);
    sound.voice_count = 0;
    const std::size_t wanted = std::min<std::size_t>(voices, voice_slot_max);
    while (sound.voice_count < wanted) {
        const auto voice = backend.claimVoice();
        if (!voice) break;
        sound.voices[sound.voice_count] = VoiceSlot{};
        sound.voices[sound.voice_count++].voice = *voice;
    }
    sound.sound_on = true;
}

std::int32_t bankVoiceVolume(std::uint8_t master, std::uint8_t effects, std::int32_t volume) {
    const double inner = static_cast<double>((volume * effects) / 128);
    return static_cast<std::int32_t>(std::nearbyint(master / 127.0 * inner));
}

namespace {

void freeVoice(SoundSystem& sound, std::uint8_t slot) {
    VoiceSlot& v = sound.voices[slot];
    v.held = 0;
    v.priority = 0;
    v.fading = 0;
    sound.tags[slot] = 0;
    sound.backend->stopVoice(v.voice);
}

std::optional<std::uint8_t> chooseVoice(SoundSystem& sound, std::int32_t priority) {
    SoundBackend& b = *sound.backend;
    for (std::uint8_t i = 1; i < sound.voice_count; ++i)
        if (b.voiceState(sound.voices[i].voice) == VoiceState::stopped) return i;
    for (std::uint8_t i = 0; i < sound.voice_count; ++i)
        if (b.voiceState(sound.voices[i].voice) == VoiceState::paused) return i;
    std::optional<std::uint8_t> lowest;
    std::int32_t lowest_priority = 9999;
    for (std::uint8_t i = 0; i < sound.voice_count; ++i) {
        const VoiceSlot& v = sound.voices[i];
        if (v.held != 0 || v.priority >= lowest_priority) continue;
        lowest = i;
        lowest_priority = v.priority;
    }
    if (!lowest || lowest_priority >= priority) return std::nullopt;
    freeVoice(sound, *lowest);
    return lowest;
}

}  // namespace

std::optional<std::uint8_t> playBankSound(SoundSystem& sound, const SoundBank& bank, std::uint32_t n,
                                          std::int32_t volume, std::int32_t loops, std::int32_t pan,
                                          std::int32_t pitch) {
    if (!sound.sound_on || sound.backend == nullptr || n >= bank.directory.entries.size()) return std::nullopt;
    const auto slot = chooseVoice(sound, bank.directory.entries[n].priority);
    if (!slot) return std::nullopt;
    startBankSound(sound, bank, n, volume, pitch, loops, pan, *slot);
    return slot;
}

void startBankSound(SoundSystem& sound, const SoundBank& bank, std::uint32_t n, std::int32_t volume,
                    std::int32_t pitch, std::int32_t loops, std::int32_t pan, std::uint8_t slot) {
    if (n >= bank.directory.entries.size()) return;
    BankSoundStart start;
    start.priority = bank.directory.entries[n].priority;
    start.volume = volume;
    if (pitch != 0) start.pitch_factor = std::exp2(std::clamp(pitch, -96, 96) / 24.0);
    start.loops = loops;
    start.pan = pan;
    start.reverb = sound.bank_b != nullptr && sound.bank_b->image.data() == bank.image.data() ? 1 : 0;
    if (!loadBankSample(sound, slot, formats::soundBankSound(bank.directory, n), start))
        core::logMessage(core::LogLevel::warning, "sound", fmt::format("sound {} of a bank cannot be played", n));
}

bool loadBankSample(SoundSystem& sound, std::uint8_t slot, core::ByteSpan sample, const BankSoundStart& start) {
    if (!sound.sound_on || sound.backend == nullptr || slot >= sound.voice_count) return false;
    SoundBackend& b = *sound.backend;
    VoiceSlot& v = sound.voices[slot];
    b.resetVoice(v.voice);
    v.sample = {};
    if (!b.loadVoice(v.voice, sample)) return false;
    v.sample = sample;
    b.setVoiceReverb(v.voice, start.reverb);
    const auto wave = formats::parseWave(sample);
    const std::uint32_t rate = wave ? wave->sample_rate : 0;
    if (start.pitch_factor) {
        const double hz = std::clamp(*start.pitch_factor * rate, 0.0, double{std::numeric_limits<std::uint32_t>::max()});
        b.setVoiceFrequency(v.voice, static_cast<std::uint32_t>(hz));
    }
    b.setVoiceVolume(v.voice, bankVoiceVolume(sound.master, sound.effects, start.volume));
    b.setVoiceLoops(v.voice, static_cast<std::uint32_t>(start.loops));
    b.setVoicePan(v.voice, start.pan);
    v.priority = start.priority;
    v.fading = 0;
    v.rate = rate;
    v.volume = start.volume;
    sound.tags[slot] = start.tag;
    b.playVoice(v.voice);
    return true;
}

void releaseBankVoices(SoundSystem& sound, const SoundBank& bank) {
    if (sound.backend == nullptr || bank.image.empty()) return;
    const std::uint8_t* begin = bank.image.data();
    const std::uint8_t* end = begin + bank.image.size();
    for (std::uint8_t i = 0; i < sound.voice_count; ++i) {
        VoiceSlot& v = sound.voices[i];
        if (v.sample.empty() || v.sample.data() < begin || v.sample.data() >= end) continue;
        sound.backend->resetVoice(v.voice);
        v.sample = {};
        v.held = 0;
        v.priority = 0;
        v.fading = 0;
        sound.tags[i] = 0;
    }
}

void unloadSoundBank(SoundSystem& sound, std::optional<SoundBank>& bank) {
    if (!bank) return;
    releaseBankVoices(sound, *bank);
    if (sound.bank_a == &*bank) sound.bank_a = nullptr;
    if (sound.bank_b == &*bank) sound.bank_b = nullptr;
    bank.reset();
}

}  // namespace engine
