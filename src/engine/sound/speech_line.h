// Lines of speech: finding a line by name (a mod's recording, a mod's file, then the member of
// the speech archive), telling a speech file from a WAVE recording, and playing it once on the
// sound system's speech voice: decoded whole to 16-bit samples, the codec's peaks softened,
// levelled down to a loudness target and wrapped as a WAVE image that the voice reads.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "core/result.h"
#include "engine/run/sound_queue.h"
#include "formats/recording_containers.h"
#include "formats/wave.h"

namespace formats {
struct HogArchive;
class ModFileMap;
}  // namespace formats

namespace engine {

struct SoundSystem;
class MovieDecoder;

// What the line's caller asks: `hard_clip` 1 keeps the codec's peaks (only clamped); `reverb` 0
// sends the voice to reverb slot 1, 1 to slot 2, 2 or 3 nowhere; `no_levelling` 1 keeps the
// line's own loudness.
struct SpeechOptions {
    std::uint8_t hard_clip = 0;
    std::uint8_t reverb = 0;
    std::uint8_t no_levelling = 0;
};

// A speech command's three settings bytes: hard clip, reverb choice, bit 0 of the third no levelling.
SpeechOptions speechOptionsOf(const std::array<std::uint8_t, 3>& settings);

// A mod's compressed recording is a line too: its header is read where the line is found, and
// it is decoded on the main thread when it plays.
enum class SpeechKind : std::uint8_t { codec, wave, recording };

struct SpeechData {
    bool valid = false;
    SpeechKind kind = SpeechKind::codec;
    core::ByteSpan payload;                    // codec: the bytes after the 12-byte header; recording: all
    std::array<std::uint8_t, 8> header{};      // codec: the header's first 8 bytes
    std::uint32_t decoded_length = 0;          // codec: bytes of 16-bit samples
    formats::SampleFormat wave;                // WAVE: the described format
    formats::RecordingInfo recording;          // recording: what its headers say
};

// Tells what `bytes` hold and, for a scrambled speech file, unscrambles them in place: each
// copy of a file is handed over once. The result points into `bytes`.
SpeechData isSpeechData(std::span<std::uint8_t> bytes);

// The line's length in hundredths of a second, rounded up: samples at 22,050 Hz for the codec,
// frames at the WAVE's rate; at most 4,294,967,295, 0 for a rate of 0.
std::uint32_t speechLineHundredths(const SpeechData& line);


// Reserves one 2D voice of the sound system's backend for speech; nothing without a backend.
void claimSpeechVoice(SoundSystem& sound);

// Stops the line the voice says and plays `line` in its place; failures are logged and leave the
// line out. `target` in LUFS: a louder line is lowered to it, never raised.
void playSpeechLine(SpeechSlot& slot, SoundSystem& sound, const SpeechData& line, SpeechOptions options,
                    std::optional<float> target);

// What a caller of playSpeechFile keeps: the sound system and its three settings bytes (hard
// clip, reverb choice with 2 meaning none, no levelling).
struct SpeechContext {
    SoundSystem* sound = nullptr;
    std::uint8_t hard_clip = 0;
    std::uint8_t reverb = 0;
    std::uint8_t no_levelling = 0;
};

// Plays a line's bytes (unscrambled in place) with reverb choice 0 or 1; bytes that are not a
// line are left out with "<name> is left out: it is not speech".
void playSpeechFile(const SpeechContext& context, SpeechSlot& slot, std::span<std::uint8_t> bytes,
                    std::string_view name, std::uint8_t reverb, std::optional<float> target);

// The 16-bit samples of a line as playSpeechLine plays them, and their channels and rate.
struct DecodedSpeech {
    std::vector<std::int16_t> samples;
    std::uint32_t channels = 1;
    std::uint32_t rate = 0;
};
// A recording needs `decoders` (NoDecoder without) and decodes to at most 64 MiB (TooLarge).
Result<DecodedSpeech> decodeSpeechLine(const SpeechData& line, SpeechOptions options, std::optional<float> target,
                                       MovieDecoder* decoders = nullptr);

// A mod's recording of the line `stem` (".wav", ".flac", ".mp3", ".ogg", ".opus"), decoded to a
// WAVE image; none when no mod has one or it was left out (its reason logged). The recordings'
// reader provides it; until then a line has no recordings.
struct SpeechRecordings {
    std::optional<core::Bytes> (*find)(void* context, const formats::ModFileMap& mods, std::string_view stem) = nullptr;
    void* context = nullptr;
};

// The name's stem: its first 128 bytes, a ".ut..." extension cut (lower case only), then what
// follows the last backslash past its first byte.
std::string_view speechLineStem(std::string_view name);

// The line `name` from a mod's recording, a mod's file named the stem, one named the stem with
// ".ut", or the speech archive's member named the stem (A-Z folded). None when it is absent;
// every reason but a clean absence is logged.
std::optional<core::Bytes> loadSpeechLine(const formats::ModFileMap* mods, const formats::HogArchive* archive,
                                          std::string_view name, const SpeechRecordings& recordings = {});

}  // namespace engine
