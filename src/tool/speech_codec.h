// What the speech commands need of the speech codec (formats/speech_codec.h): the decoder, the
// encoder's front end and the 4-byte key the game's speech files are scrambled with.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <span>
#include <vector>

#include "core/bytes.h"
#include "core/result.h"

namespace tool {

class OutputWriter;

struct SpeechHeader {
    std::array<std::uint8_t, 8> head{};  // bytes 0 to 7
    std::uint32_t value = 0;             // bytes 8 to 11, little-endian
};

// Signed 16-bit mono samples at 22,050 Hz from an unscrambled payload.
Result<std::vector<std::int16_t>> decodeSpeech(const SpeechHeader& header, core::ByteSpan payload);
// The speech files' scramble key, the same constant as the engine's speech reader's.
std::optional<std::array<std::uint8_t, 4>> speechScrambleKey();
// speech encode: reads a WAV recording and writes a speech file.
Result<void> encodeSpeechFile(std::string_view wav_path, std::string_view out_path, OutputWriter& out);

// Whether the bytes are a speech file: at least 12 bytes, "CB97" or "CB00" at 4 to 7.
bool isSpeechFile(core::ByteSpan file);
// Whether the payload is stored scrambled: 21 bytes or more, not beginning "man" or "CB".
bool isScrambledSpeech(core::ByteSpan file);
// XORs bytes 12 up to the ninth byte before the end with the key, byte j of the payload with key[j % 4].
void unscrambleSpeech(std::span<std::uint8_t> file, const std::array<std::uint8_t, 4>& key);
// A 44-byte RIFF/WAVE header (16-bit mono PCM, 22,050 Hz) and the samples.
core::Bytes speechWave(std::span<const std::int16_t> samples);

}  // namespace tool
