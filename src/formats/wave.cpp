#include "formats/wave.h"

#include <algorithm>

#include "formats/ima_adpcm.h"

namespace formats {

Result<WaveInfo> parseWave(core::ByteSpan image) {
    if (image.size() < 12 || core::asText(image.first(4)) != "RIFF" || core::asText(image.subspan(8, 4)) != "WAVE")
        return Error::NotAWave;
    // A bare header is not a sound.
    if (image.size() - 12 < 8) return Error::NotAWave;
    WaveInfo info;
    bool have_format = false;
    std::size_t pos = 12;
    while (image.size() - pos >= 8) {
        const std::string_view id = core::asText(image.subspan(pos, 4));
        const std::uint32_t size = *core::readU32le(image, pos + 4);
        const std::size_t start = pos + 8;
        const std::size_t remaining = image.size() - start;
        if (size > remaining) return Error::NotAWave;
        const core::ByteSpan body = image.subspan(start, size);
        if (id == "fmt ") {
            if (size < 16) return Error::NotAWave;
            have_format = true;
            info.format = *core::readU16le(body, 0);
            info.channels = *core::readU16le(body, 2);
            info.sample_rate = *core::readU32le(body, 4);
            info.block_align = *core::readU16le(body, 12);
            info.bits = *core::readU16le(body, 14);
            info.samples_per_block = size >= 20 ? *core::readU16le(body, 18) : 0;
        } else if (id == "fact") {
            if (size >= 4) info.frames = *core::readU32le(body, 0);
        } else if (id == "data") {
            info.data = body;
        }
        pos = start + std::min<std::size_t>(std::size_t{size} + (size & 1), remaining);
    }
    if (!have_format) return Error::NotAWave;
    if (info.format == wave_format_pcm && !info.frames && info.block_align != 0)
        info.frames = static_cast<std::uint32_t>(info.data.size() / info.block_align);
    return info;
}

Result<SampleFormat> describeSampleFormat(const WaveInfo& info) {
    if ((info.channels != 1 && info.channels != 2) || info.block_align == 0 || info.sample_rate == 0)
        return Error::Unsupported;
    SampleFormat out;
    out.wave = info;
    const std::size_t align = info.block_align;
    const std::size_t whole = info.data.size() / align, rest = info.data.size() % align;
    const std::size_t header = 4u * info.channels;
    std::uint64_t total = 0;
    if (info.format == wave_format_pcm) {
        if (info.bits != 8 && info.bits != 16) return Error::Unsupported;
        if (info.block_align != static_cast<std::uint16_t>(info.channels * info.bits / 8)) return Error::Unsupported;
        out.kind = info.bits == 8 ? SampleKind::pcm8 : SampleKind::pcm16;
        total = whole;
    } else if (info.format == wave_format_ima_adpcm) {
        if (align <= header || info.bits != 4) return Error::Unsupported;
        if (info.samples_per_block != (align - header) * 2 / info.channels + 1) return Error::Unsupported;
        out.kind = SampleKind::ima_adpcm;
        total = std::uint64_t{whole} * info.samples_per_block;
        if (rest > header) total += (rest - header) * 2 / info.channels + 1;
    } else {
        return Error::Unsupported;
    }
    if (info.frames && *info.frames < total) total = *info.frames;
    out.total_frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(total, UINT32_MAX));
    return out;
}

namespace {

std::int16_t readI16(core::ByteSpan data, std::size_t at) {
    return static_cast<std::int16_t>(data[at] | data[at + 1] << 8);
}

// The ADPCM state packs each channel's predictor (16 bits) and step index (8 bits) in 32 bits.
ImaChannel unpackChannel(std::uint64_t state, int channel) {
    const auto word = static_cast<std::uint32_t>(state >> (32 * channel));
    return ImaChannel{static_cast<std::int16_t>(word & 0xFFFF), static_cast<int>((word >> 16) & 0xFF)};
}

std::uint64_t packChannel(std::uint64_t state, int channel, const ImaChannel& c) {
    const std::uint64_t word = static_cast<std::uint16_t>(c.predictor) | std::uint64_t(c.index & 0xFF) << 16;
    const int shift = 32 * channel;
    return (state & ~(std::uint64_t{0xFFFFFFFF} << shift)) | word << shift;
}

SampleFrame decodeImaFrame(SampleFormat& f) {
    const WaveInfo& w = f.wave;
    const std::size_t block = f.cursor / w.samples_per_block;
    const std::size_t in_block = f.cursor % w.samples_per_block;
    const std::size_t base = block * w.block_align;
    const int channels = w.channels;
    std::int16_t values[2] = {0, 0};
    std::uint64_t state = f.state;
    if (in_block == 0) {
        if (base + 4u * channels > w.data.size()) return {};
        for (int c = 0; c < channels; ++c) {
            ImaChannel ch{readI16(w.data, base + 4u * c), std::min<int>(w.data[base + 4u * c + 2], 88)};
            values[c] = static_cast<std::int16_t>(ch.predictor);
            state = packChannel(state, c, ch);
        }
    } else {
        const std::size_t s = in_block - 1;
        for (int c = 0; c < channels; ++c) {
            // Mono: two codes a byte. Stereo: 4 bytes (8 codes) of each channel in turn.
            const std::size_t at = channels == 1 ? base + 4 + s / 2 : base + 8 + (s / 8) * 8 + 4u * c + (s % 8) / 2;
            if (at >= w.data.size()) return {};
            const unsigned code = (s & 1) ? w.data[at] >> 4 : w.data[at] & 0x0F;
            ImaChannel ch = unpackChannel(state, c);
            values[c] = static_cast<std::int16_t>(ch.next(code));
            state = packChannel(state, c, ch);
        }
    }
    f.state = state;
    ++f.cursor;
    return {values[0], channels == 2 ? values[1] : values[0], true};
}

}  // namespace

SampleFrame decodeSampleBlock(SampleFormat& f) {
    if (f.cursor >= f.total_frames) return {};
    const WaveInfo& w = f.wave;
    if (f.kind == SampleKind::ima_adpcm) return decodeImaFrame(f);
    const std::size_t at = std::size_t{f.cursor} * w.block_align;
    if (at + w.block_align > w.data.size()) return {};
    std::int16_t values[2] = {};
    for (int c = 0; c < w.channels; ++c) {
        values[c] = f.kind == SampleKind::pcm8 ? static_cast<std::int16_t>((w.data[at + c] - 128) * 256)
                                               : readI16(w.data, at + 2u * c);
    }
    ++f.cursor;
    return {values[0], w.channels == 2 ? values[1] : values[0], true};
}

void seekSampleFrame(SampleFormat& f, std::uint32_t frame) {
    const std::uint32_t target = std::min(frame, f.total_frames);
    if (f.kind != SampleKind::ima_adpcm) {
        f.cursor = target;
        return;
    }
    f.cursor = target - target % f.wave.samples_per_block;
    while (f.cursor < target && decodeSampleBlock(f).ok) {
    }
}

std::uint32_t framesOfByteOffset(const SampleFormat& f, std::uint32_t offset) {
    const std::uint64_t blocks = offset / f.wave.block_align;
    const std::uint64_t frames = f.kind == SampleKind::ima_adpcm ? blocks * f.wave.samples_per_block : blocks;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(frames, f.total_frames));
}

core::Bytes pcm16WaveImage(std::span<const std::int16_t> samples, std::uint16_t channels, std::uint32_t rate) {
    const auto data = static_cast<std::uint32_t>(samples.size() * 2);
    core::ByteWriter w;
    w.text("RIFF");
    w.u32(36 + data);
    w.text("WAVEfmt ");
    w.u32(16);
    w.u16(wave_format_pcm);
    w.u16(channels);
    w.u32(rate);
    w.u32(rate * channels * 2u);
    w.u16(static_cast<std::uint16_t>(channels * 2));
    w.u16(16);
    w.text("data");
    w.u32(data);
    for (std::int16_t s : samples) w.i16(s);
    return w.take();
}

}  // namespace formats
