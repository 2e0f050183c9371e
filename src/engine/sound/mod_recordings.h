// Mods' recordings: a game sound's, line's or piece's replacement found by its stem with ".wav",
// ".flac", ".mp3", ".ogg" or ".opus" (tried in that order), its container opened, its codec data
// decoded to 16-bit samples through the movie decoder and wrapped as a WAVE image. Main thread
// only; a recording that can't be used is logged by its caller and left out.
#pragma once
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "core/bytes.h"
#include "core/result.h"
#include "engine/sound/speech_line.h"
#include "formats/recording_containers.h"

namespace formats {
class ModFileMap;
}

namespace engine {

class MovieDecoder;
struct AudioDecoder;

enum class RecordingKind : std::uint8_t { wave, flac, mp3, ogg, opus };
// ".wav" ... ".opus".
std::string_view recordingExtension(RecordingKind kind);

struct ModRecordingFile {
    core::Bytes bytes;
    RecordingKind kind = RecordingKind::wave;
    bool found = false;
};

// The first of the stem's five names that a mod has with data; a mod file that can't be read
// ends the search with "can't read the recording <name>: <error>".
ModRecordingFile loadModRecording(const formats::ModFileMap& mods, std::string_view stem);

struct RecordingStream {
    MovieDecoder* decoders = nullptr;
    AudioDecoder* decoder = nullptr;
    std::vector<std::int16_t> samples;  // interleaved
    formats::Mp3Scanner mp3;
    formats::OggReader ogg;
    std::uint16_t pre_skip = 0;
    std::uint8_t container = 0;  // 0 MP3, 1 FLAC, 2 Ogg
    std::uint32_t sample_rate = 0;
    std::uint8_t channels = 0;
    core::Bytes file;  // the containers read it in place

    RecordingStream() = default;
    RecordingStream(RecordingStream&&) = delete;  // the containers point into `file`
    ~RecordingStream();
};

// A WAVE recording's bytes as they are, or the stream opened on a compressed one (`stream` is
// filled). NoDecoder without decoders; the containers' errors; Decoding from the decoder.
Result<bool> openRecording(MovieDecoder* decoders, ModRecordingFile&& recording, RecordingStream& stream,
                           core::Bytes& wave);

enum class SpanEnd : std::uint8_t { more, ended };
// Decodes until `frames` more frames per channel are had, or the stream ends.
Result<SpanEnd> decodeRecordingSpan(RecordingStream& stream, std::uint64_t frames);
// The samples so far as a 16-bit PCM WAVE image (an Ogg stream cut at its last granule position,
// less Opus's pre-skip); the decoder and the buffers are freed either way.
Result<core::Bytes> wrapPcmAsWave(RecordingStream& stream);

inline constexpr std::uint64_t no_recording_cap = std::numeric_limits<std::uint64_t>::max();
// Main thread only: a cap of 64 MiB for what a line or a room's sound may decode to.
inline constexpr std::uint64_t recording_cap = 64ull << 20;

// The whole recording as a WAVE image; TooLarge over `cap` bytes, with nothing left allocated.
Result<core::Bytes> decodeRecording(MovieDecoder* decoders, ModRecordingFile&& recording, std::uint64_t cap);

// "the recording <stem><ext> is left out: <error>" (or "there's no decoder for it").
void warnRecordingLeftOut(std::string_view stem, RecordingKind kind, Error error);

// The container a codec comes in.
RecordingKind recordingKindOf(formats::TrackCodec codec);

// A mod's recording of `stem` as it is stored, once its header says it can be played: one that
// can't be read, has no decoder, or would decode to more than 64 MiB is warned about and left out.
// It is decoded on the main thread when it plays.
std::optional<core::Bytes> findModRecording(MovieDecoder* decoders, const formats::ModFileMap& mods,
                                            std::string_view stem);
// The recordings a line of speech is looked for first.
SpeechRecordings speechRecordings(MovieDecoder* decoders);

}  // namespace engine
