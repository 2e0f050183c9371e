// Speech files (.ut): 16-bit mono speech at 22,050 Hz coded by linear prediction. The decoder
// is shared by the engine and qvtool; the encoder runs the decoder's own frame synthesis so that
// what it writes decodes as it predicted. Reading never passes the payload nor the decoder's
// buffers, whatever the file says: a payload that ends before its frames do is Truncated.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/bytes.h"
#include "core/result.h"

namespace formats {

inline constexpr std::uint32_t speech_rate = 22050;
// Decoded lengths above this many bytes (about 100 minutes) are refused with TooLarge.
inline constexpr std::uint64_t speech_max_decoded_bytes = 256ull << 20;
// The sample rates a recording to encode may have.
inline constexpr std::uint32_t speech_min_wave_rate = 8000;
inline constexpr std::uint32_t speech_max_wave_rate = 192000;

// Bytes 0 to 11 of a speech file.
struct SpeechHeader {
    std::uint32_t rest_length = 0;    // file size - 4; ignored by readers
    std::array<char, 4> magic{};      // "CB00" or "CB97"
    std::uint32_t decoded_length = 0; // bytes: twice the samples
};

// At least 12 bytes with "CB97" or "CB00" at 4 to 7.
bool isSpeechFile(core::ByteSpan file);
// NotASpeechFile unless isSpeechFile.
Result<SpeechHeader> readSpeechHeader(core::ByteSpan file);
// XORs bytes 12 up to the last 8 with the scramble key (both ways); files under 21 bytes, or
// beginning "CB" or "man", are left as they are.
void scrambleSpeechPayload(std::span<std::uint8_t> file);

// What becomes of the filter's loud values: only clamped to 16 bits, or bent below full scale
// first (the engine's players soften the codec's peaks unless the game's own sound is asked for).
enum class SpeechPeaks : std::uint8_t { clamp, soften };

// A filtered value as a sample: above 26,213.6 in size softened on a tanh curve when asked,
// rounded to the nearest (ties to even), clamped to -32768..32767.
std::int16_t speechSampleValue(float value, SpeechPeaks peaks);

// floor(decoded_length / 2) samples from an unscrambled payload; TooLarge past the cap,
// Truncated when the payload ends before the frames of that many samples do (found before the
// samples are sized when it is too short for them to fit at all).
Result<std::vector<std::int16_t>> decodeSpeech(core::ByteSpan payload, std::uint32_t decoded_length,
                                               SpeechPeaks peaks = SpeechPeaks::clamp);
// The samples of a whole speech file, scrambled or not: NotASpeechFile, TooLarge, Truncated,
// OutOfMemory.
// Takes the bytes to unscramble them where they are.
Result<std::vector<std::int16_t>> decodeSpeechFile(core::Bytes file);

// A whole speech file ("CB00", scrambled) of mono samples at 22,050 Hz.
Result<core::Bytes> encodeSpeech(std::span<const std::int16_t> samples);

// A WAV recording mixed to mono and resampled to 22,050 Hz: 8- or 16-bit PCM or IMA ADPCM, one
// or two channels, at 8,000 to 192,000 Hz. NotAWave, Unsupported, TooLarge.
Result<std::vector<std::int16_t>> speechSamplesFromWave(core::ByteSpan wave);

// A 44-byte RIFF/WAVE header (16-bit mono PCM, 22,050 Hz) and the samples.
core::Bytes speechWaveImage(std::span<const std::int16_t> samples);

}  // namespace formats
