// RIFF/WAVE images: the one reader of the sounds the engine plays and qvtool lists. parseWave
// walks the chunks by their 8-byte headers and never reads past the image; describeSampleFormat
// is the one check of whether the decoders can play a format; decodeSampleBlock decodes it a
// frame at a time straight from the image's bytes, without a decoded copy.
#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "core/bytes.h"
#include "core/result.h"

namespace formats {

inline constexpr std::uint16_t wave_format_pcm = 1;
inline constexpr std::uint16_t wave_format_ima_adpcm = 17;

struct WaveInfo {
    core::ByteSpan data;                  // the "data" chunk's bytes; empty without one
    std::uint32_t sample_rate = 0;
    std::optional<std::uint32_t> frames;  // from "fact", or implied for PCM
    std::uint16_t format = 0;             // 1 PCM, 17 IMA ADPCM; others pass through
    std::uint16_t channels = 0;
    std::uint16_t bits = 0;
    std::uint16_t block_align = 0;
    std::uint16_t samples_per_block = 0;  // 0 when "fmt " is shorter than 20 bytes
};

enum class SampleKind : std::uint8_t { pcm8 = 0, pcm16 = 1, ima_adpcm = 2 };

// A format the decoders play, with the decoder's position in it.
struct SampleFormat {
    WaveInfo wave;
    std::uint32_t total_frames = 0;  // the frames the decoder delivers
    std::uint32_t cursor = 0;        // the next frame to decode
    std::uint64_t state = 0;         // IMA ADPCM: predictor and step index per channel
    SampleKind kind = SampleKind::pcm8;
};

// NotAWave for every structural fault: shorter than 20 bytes, no "RIFF"/"WAVE", a chunk that
// runs past the end, a "fmt " shorter than 16 bytes or none. When an id repeats, the last wins.
// The result points into `image`.
Result<WaveInfo> parseWave(core::ByteSpan image);

// Unsupported unless PCM of 8 or 16 bits or IMA ADPCM of 4 bits, mono or stereo, with a
// consistent block layout and a rate.
Result<SampleFormat> describeSampleFormat(const WaveInfo& info);

struct SampleFrame {
    std::int16_t left = 0;
    std::int16_t right = 0;  // a mono sample gives its value twice
    bool ok = false;
};

// Decodes the frame at the cursor and advances it; at the end (or where the bytes run out) gives
// ok false and changes nothing.
SampleFrame decodeSampleBlock(SampleFormat& format);

// Moves the cursor to `frame` (at most the total): PCM directly, IMA ADPCM from the first frame
// of its block, decoding and dropping the frames before it.
void seekSampleFrame(SampleFormat& format, std::uint32_t frame);

// Frames of the sample's data before byte `offset`: whole blocks for IMA ADPCM; at most the total.
std::uint32_t framesOfByteOffset(const SampleFormat& format, std::uint32_t offset);

// A 44-byte RIFF/WAVE header of 16-bit PCM and the interleaved samples of `channels`.
core::Bytes pcm16WaveImage(std::span<const std::int16_t> samples, std::uint16_t channels, std::uint32_t rate);

}  // namespace formats
