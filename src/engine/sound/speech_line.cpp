#include "engine/sound/speech_line.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <fmt/format.h>

#include "core/log.h"
#include "engine/run/game_clock.h"
#include "engine/sound/backend.h"
#include "engine/sound/bank_sounds.h"
#include "engine/sound/loudness.h"
#include "engine/sound/mod_recordings.h"
#include "formats/hog.h"
#include "formats/mod_source.h"
#include "formats/speech_codec.h"

namespace engine {
namespace {

std::uint32_t hundredthsOf(std::uint64_t frames, std::uint32_t rate) {
    if (rate == 0) return 0;
    const std::uint64_t h = (frames * 100 + rate - 1) / rate;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(h, UINT32_MAX));
}

void warnLine(std::string_view text) { core::logMessage(core::LogLevel::warning, "radio", text); }

// Lowers the samples to the target when they measure louder; half away from zero.
Result<bool> levelSpeech(std::vector<std::int16_t>& samples, std::uint32_t channels, std::uint32_t rate, float target) {
    OBR_TRY(std::optional<float> loudness, measureLoudness(samples, channels, rate));
    if (!loudness || !(target < *loudness)) return false;
    const float factor = std::pow(10.0f, (target - *loudness) / 20.0f);
    for (std::int16_t& s : samples) {
        const float v = std::round(static_cast<float>(s) * factor);
        s = static_cast<std::int16_t>(std::clamp(v, -32768.0f, 32767.0f));
    }
    return true;
}

}  // namespace

SpeechOptions speechOptionsOf(const std::array<std::uint8_t, 3>& settings) {
    return {settings[0], settings[1], static_cast<std::uint8_t>(settings[2] & 1)};
}

SpeechData isSpeechData(std::span<std::uint8_t> bytes) {
    SpeechData out;
    if (bytes.size() < 4) return out;
    if (core::asText(core::ByteSpan(bytes).first(4)) == "RIFF") {
        out.kind = SpeechKind::wave;
        auto info = formats::parseWave(bytes);
        if (!info) return out;
        auto format = formats::describeSampleFormat(*info);
        if (!format) return out;
        out.wave = *format;
        out.valid = true;
        return out;
    }
    auto header = formats::readSpeechHeader(bytes);
    if (!header) {
        auto recording = formats::readRecordingInfo(bytes);
        if (!recording) return out;
        out.kind = SpeechKind::recording;
        out.payload = bytes;
        out.recording = *recording;
        out.valid = true;
        return out;
    }
    formats::scrambleSpeechPayload(bytes);
    std::copy_n(bytes.begin(), 8, out.header.begin());
    out.payload = core::ByteSpan(bytes).subspan(12);
    out.decoded_length = header->decoded_length;
    out.valid = true;
    return out;
}

std::uint32_t speechLineHundredths(const SpeechData& line) {
    if (line.kind == SpeechKind::codec) return hundredthsOf(line.decoded_length / 2, formats::speech_rate);
    if (line.kind == SpeechKind::recording) return hundredthsOf(line.recording.frames, line.recording.sample_rate);
    return hundredthsOf(line.wave.total_frames, line.wave.wave.sample_rate);
}

Result<DecodedSpeech> decodeSpeechLine(const SpeechData& line, SpeechOptions options, std::optional<float> target,
                                       MovieDecoder* decoders) try {
    DecodedSpeech d;
    // A recording becomes a WAVE image first and is then read as one.
    SpeechData as_wave;
    core::Bytes image;
    if (line.kind == SpeechKind::recording) {
        ModRecordingFile file{core::Bytes(line.payload.begin(), line.payload.end()),
                              recordingKindOf(line.recording.codec), true};
        OBR_TRY(image, decodeRecording(decoders, std::move(file), recording_cap));
        as_wave = isSpeechData(image);
        if (!as_wave.valid) return Error::Decoding;
    }
    const SpeechData& source = line.kind == SpeechKind::recording ? as_wave : line;
    if (source.kind == SpeechKind::codec) {
        const auto peaks = options.hard_clip == 1 ? formats::SpeechPeaks::clamp : formats::SpeechPeaks::soften;
        OBR_TRY(d.samples, formats::decodeSpeech(line.payload, line.decoded_length, peaks));
        d.rate = formats::speech_rate;
    } else {
        formats::SampleFormat f = source.wave;
        f.cursor = 0;
        f.state = 0;
        d.channels = f.wave.channels;
        d.rate = f.wave.sample_rate;
        d.samples.reserve(std::size_t{f.total_frames} * d.channels);
        for (formats::SampleFrame s = formats::decodeSampleBlock(f); s.ok; s = formats::decodeSampleBlock(f)) {
            d.samples.push_back(s.left);
            if (d.channels == 2) d.samples.push_back(s.right);
        }
    }
    if (options.no_levelling == 0 && target) OBR_TRY_VOID(levelSpeech(d.samples, d.channels, d.rate, *target));
    return d;
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

void claimSpeechVoice(SoundSystem& sound) {
    if (sound.backend && !sound.speech_voice) sound.speech_voice = sound.backend->claimVoice();
}

void playSpeechLine(SpeechSlot& slot, SoundSystem& sound, const SpeechData& line, SpeechOptions options,
                    std::optional<float> target) {
    SoundBackend* backend = sound.backend;
    const bool voiced = backend && sound.speech_voice;
    if (voiced && backend->voiceState(*sound.speech_voice) != VoiceState::stopped) backend->stopVoice(*sound.speech_voice);
    // The voice may still read the old image until it is released below.
    if (voiced) backend->resetVoice(*sound.speech_voice);
    slot = SpeechSlot{};
    if (!voiced) {
        if (sound.clock) {
            slot.timed = true;
            slot.end_time = sound.clock->ticks + speechLineHundredths(line);
        }
        return;
    }
    auto decoded = decodeSpeechLine(line, options, target, sound.decoders);
    if (!decoded) {
        warnLine(fmt::format("a line of speech cannot be decoded: {}", errorName(decoded.error())));
        return;
    }
    try {
        slot.image = formats::pcm16WaveImage(decoded->samples, static_cast<std::uint16_t>(decoded->channels), decoded->rate);
    } catch (const std::bad_alloc&) {
        warnLine("a line of speech cannot be decoded: OutOfMemory");
        return;
    }
    const std::uint32_t voice = *sound.speech_voice;
    if (!backend->loadVoice(voice, slot.image)) {
        warnLine("a line of speech cannot be played");
        return;
    }
    backend->setVoiceReverb(voice, options.reverb == 0 ? 1 : options.reverb == 1 ? 2 : 0);
    backend->setVoiceLoops(voice, 1);
    backend->setVoicePan(voice, 64);
    backend->setVoiceFrequency(voice, decoded->rate);
    const double volume = std::nearbyint(sound.master / 127.0 * sound.speech);
    backend->setVoiceVolume(voice, static_cast<std::int32_t>(volume));
    backend->playVoice(voice);
}

void playSpeechFile(const SpeechContext& context, SpeechSlot& slot, std::span<std::uint8_t> bytes,
                    std::string_view name, std::uint8_t reverb, std::optional<float> target) {
    const SpeechData line = isSpeechData(bytes);
    if (!line.valid) {
        core::logMessage(core::LogLevel::warning, "rooms", fmt::format("{} is left out: it is not speech", name));
        return;
    }
    if (!context.sound) return;
    const SpeechOptions options{context.hard_clip, context.reverb == 2 ? std::uint8_t{2} : reverb, context.no_levelling};
    playSpeechLine(slot, *context.sound, line, options, target);
}

std::string_view speechLineStem(std::string_view name) {
    name = name.substr(0, std::min<std::size_t>(name.size(), 128));
    const std::size_t dot = name.find('.');
    if (dot != std::string_view::npos && name.size() - dot > 2 && name.substr(dot + 1, 2) == "ut") name = name.substr(0, dot);
    if (name.size() >= 2) {
        const std::size_t slash = name.rfind('\\');
        if (slash != std::string_view::npos && slash >= 1) name = name.substr(slash + 1);
    }
    return name;
}

namespace {

enum class ModLine : std::uint8_t { absent, found, failed };

// A mod's file named exactly `name`: its bytes when it has some; an empty file counts as absent.
ModLine readModLine(const formats::ModFileMap& mods, std::string_view name, std::string_view stem,
                    std::optional<core::Bytes>& out) {
    const auto at = mods.findModFile(name);
    if (!at) return ModLine::absent;
    auto bytes = formats::readSourceEntry(mods.sources()[at->source], at->file, false);
    if (!bytes) {
        warnLine(fmt::format("can't read the line {}: {}", stem, errorName(bytes.error())));
        return ModLine::failed;
    }
    if (bytes->empty()) return ModLine::absent;
    out = std::move(*bytes);
    return ModLine::found;
}

}  // namespace

std::optional<core::Bytes> loadSpeechLine(const formats::ModFileMap* mods, const formats::HogArchive* archive,
                                          std::string_view name, const SpeechRecordings& recordings) {
    const std::string_view stem = speechLineStem(name);
    if (mods && recordings.find) {
        if (auto recording = recordings.find(recordings.context, *mods, stem)) return recording;
    }
    if (mods) {
        std::optional<core::Bytes> line;
        // Names stay within the fixed 131 bytes the stem and ".ut" take.
        char with_ut[131];
        const std::size_t n = std::min<std::size_t>(stem.size(), 128);
        std::copy_n(stem.begin(), n, with_ut);
        std::copy_n(".ut", 3, with_ut + n);
        for (std::string_view candidate : {stem, std::string_view(with_ut, n + 3)}) {
            switch (readModLine(*mods, candidate, stem, line)) {
            case ModLine::found: return line;
            case ModLine::failed: return std::nullopt;
            case ModLine::absent: break;
            }
        }
    }
    if (!archive || !archive->isOpen()) return std::nullopt;
    if (const formats::HogEntry* entry = archive->find(stem)) {
        auto bytes = formats::readHogMember(*archive, entry->offset, entry->size);
        if (!bytes) {
            warnLine(fmt::format("can't read the line {}: {}", stem, errorName(bytes.error())));
            return std::nullopt;
        }
        if (!bytes->empty()) return std::move(*bytes);
    }
    warnLine(fmt::format("the line {} is not in ms_speech/msspeech.hog", stem));
    return std::nullopt;
}

}  // namespace engine
