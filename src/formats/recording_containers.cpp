#include "formats/recording_containers.h"

#include <algorithm>
#include <array>
#include <new>

namespace formats {
namespace {

std::uint32_t bigEndian32(core::ByteSpan b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}
std::uint32_t littleEndian32(core::ByteSpan b, std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}

bool startsWith(core::ByteSpan b, std::size_t at, std::string_view text) {
    return b.size() >= at + text.size() && core::asText(b.subspan(at, text.size())) == text;
}

constexpr std::array<std::uint32_t, 256> ogg_crc_table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t r = i << 24;
        for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) != 0 ? (r << 1) ^ 0x04C11DB7u : r << 1;
        t[i] = r;
    }
    return t;
}();

// Layer III bitrates in kbit/s by index: MPEG-1, then MPEG-2 and 2.5.
constexpr std::uint16_t mpeg1_rates[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
constexpr std::uint16_t mpeg2_rates[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
constexpr std::uint32_t sample_rates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

// The bytes of an Ogg page at `at`, or 0 when there is none there.
std::size_t oggPageLength(core::ByteSpan d, std::size_t at) {
    if (d.size() - at < 27 || !startsWith(d, at, "OggS") || d[at + 4] != 0) return 0;
    const std::size_t segments = d[at + 26];
    if (d.size() - at - 27 < segments) return 0;
    std::size_t body = 0;
    for (std::size_t i = 0; i < segments; ++i) body += d[at + 27 + i];
    const std::size_t length = 27 + segments + body;
    if (d.size() - at < length) return 0;
    static constexpr std::uint8_t zeros[4] = {};
    std::uint32_t crc = oggChecksum(d.subspan(at, 22));
    crc = oggChecksum(zeros, crc);
    crc = oggChecksum(d.subspan(at + 26, length - 26), crc);
    return crc == littleEndian32(d, at + 22) ? length : 0;
}

void lacingLength(std::size_t length, core::Bytes& out) {
    for (std::size_t n = length / 255; n > 0; --n) out.push_back(255);
    out.push_back(static_cast<std::uint8_t>(length % 255));
}

}  // namespace

Result<FlacStreamInfo> readFlacStreamInfo(core::ByteSpan file) {
    if (!startsWith(file, 0, "fLaC")) return Error::NotFlac;
    if (file.size() < 42 || (file[4] & 0x7F) != 0 || (bigEndian32(file, 4) & 0xFFFFFF) != 34) return Error::NoStreamInfo;
    FlacStreamInfo info;
    info.sample_rate = std::uint32_t{file[18]} << 12 | std::uint32_t{file[19]} << 4 | file[20] >> 4;
    info.channels = static_cast<std::uint8_t>(((file[20] >> 1) & 7) + 1);
    return info;
}

std::uint64_t mp3FramesStart(core::ByteSpan data) {
    if (data.size() < 10 || !startsWith(data, 0, "ID3")) return 0;
    std::uint64_t size = 0;
    for (std::size_t i = 6; i < 10; ++i) size = size << 7 | (data[i] & 0x7F);
    size += 10;
    if ((data[5] & 0x10) != 0) size += 10;
    return std::min<std::uint64_t>(size, data.size());
}

std::optional<Mp3Frame> nextMp3Frame(Mp3Scanner& s) {
    const core::ByteSpan d = s.data;
    while (s.position < d.size() && d.size() - s.position >= 4) {
        const std::size_t at = static_cast<std::size_t>(s.position);
        const std::size_t left = d.size() - at;
        if (left == 128 && startsWith(d, at, "TAG")) return std::nullopt;
        const std::uint32_t h = bigEndian32(d, at);
        const std::uint32_t version_bits = (h >> 19) & 3;
        const std::uint32_t bitrate_index = (h >> 12) & 15;
        const std::uint32_t rate_index = (h >> 10) & 3;
        if ((h >> 21) == 0x7FF && version_bits != 1 && ((h >> 17) & 3) == 1 && rate_index != 3) {
            const std::uint8_t version = version_bits == 3 ? 0 : version_bits == 2 ? 1 : 2;
            const std::uint32_t kbps = version == 0 ? mpeg1_rates[bitrate_index] : mpeg2_rates[bitrate_index];
            if (kbps != 0) {
                Mp3Frame f;
                f.version = version;
                f.bitrate = kbps * 1000;
                f.sample_rate = sample_rates[version][rate_index];
                f.padding = static_cast<std::uint8_t>((h >> 9) & 1);
                f.channels = ((h >> 6) & 3) == 3 ? 1 : 2;
                const std::size_t length = (version == 0 ? 144 : 72) * f.bitrate / f.sample_rate + f.padding;
                if (left < length) return std::nullopt;
                f.bytes = d.subspan(at, length);
                s.position += length;
                return f;
            }
        }
        ++s.position;
    }
    return std::nullopt;
}

std::uint32_t oggChecksum(core::ByteSpan bytes, std::uint32_t crc) {
    for (std::uint8_t b : bytes) crc = (crc << 8) ^ ogg_crc_table[((crc >> 24) ^ b) & 0xFF];
    return crc;
}

bool nextOggPage(OggReader& r) {
    if (r.ended) return false;
    const core::ByteSpan d = r.data;
    while (r.position + 4 <= d.size()) {
        const std::size_t at = static_cast<std::size_t>(r.position);
        const std::size_t length = oggPageLength(d, at);
        if (length == 0) {
            ++r.position;
            continue;
        }
        r.position += length;
        const std::uint32_t serial = littleEndian32(d, at + 14);
        if (r.serial_set && serial != r.serial) continue;
        r.serial = serial;
        r.serial_set = true;
        const std::uint32_t sequence = littleEndian32(d, at + 18);
        const std::uint8_t type = d[at + 5];
        const std::int64_t granule = static_cast<std::int64_t>(std::uint64_t{littleEndian32(d, at + 6)} |
                                                               std::uint64_t{littleEndian32(d, at + 10)} << 32);
        const std::size_t segments = d[at + 26];
        r.lacing = d.subspan(at + 27, segments);
        r.body = d.subspan(at + 27 + segments, length - 27 - segments);
        r.page_loaded = true;
        r.next_lacing = 0;
        r.body_used = 0;
        if (granule >= 0) {
            r.granule = granule;
            r.granule_seen = true;
        }
        if ((type & 4) != 0) r.ended = true;
        const bool continued = (type & 1) != 0;
        // A gap in the sequence loses the packet that spanned it.
        if (r.continuing && !(sequence == r.sequence + 1 && continued)) {
            r.continuing = false;
            r.packet.clear();
        }
        r.sequence = sequence;
        if (continued && !r.continuing) {
            while (r.next_lacing < r.lacing.size()) {
                const std::uint8_t v = r.lacing[r.next_lacing++];
                r.body_used += v;
                if (v < 255) break;
            }
        }
        return true;
    }
    return false;
}

Result<std::optional<core::ByteSpan>> nextOggPacket(OggReader& r) try {
    if (!r.continuing) r.packet.clear();
    for (;;) {
        if (!r.page_loaded || r.next_lacing >= r.lacing.size()) {
            if (!nextOggPage(r)) return std::optional<core::ByteSpan>();
            continue;
        }
        const std::size_t start = r.body_used;
        std::size_t length = 0;
        bool ends = false;
        while (r.next_lacing < r.lacing.size()) {
            const std::uint8_t v = r.lacing[r.next_lacing++];
            length += v;
            if (v < 255) {
                ends = true;
                break;
            }
        }
        r.body_used += length;
        const core::ByteSpan piece = r.body.subspan(start, length);
        if (ends && !r.continuing) return std::optional<core::ByteSpan>(piece);
        const std::size_t needed = r.packet.size() + piece.size();
        if (needed > r.packet.capacity()) r.packet.reserve(needed + needed / 2 + 128);
        r.packet.insert(r.packet.end(), piece.begin(), piece.end());
        if (ends) {
            r.continuing = false;
            return std::optional<core::ByteSpan>(core::ByteSpan(r.packet));
        }
        r.continuing = true;
    }
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

Result<OggCodecSetup> readOggHeaders(OggReader& reader) try {
    OBR_TRY(std::optional<core::ByteSpan> first, nextOggPacket(reader));
    if (!first) return Error::NoStream;
    OggCodecSetup setup;
    if (startsWith(*first, 0, "OpusHead")) {
        if (first->size() < 19 || (*first)[9] == 0) return Error::BadHeaders;
        setup.codec = TrackCodec::opus;
        setup.extra.assign(first->begin(), first->end());
        setup.channels = (*first)[9];
        setup.pre_skip = static_cast<std::uint16_t>((*first)[10] | (*first)[11] << 8);
        setup.sample_rate = 48000;
        OBR_TRY(std::optional<core::ByteSpan> tags, nextOggPacket(reader));
        if (!tags || !startsWith(*tags, 0, "OpusTags")) return Error::BadHeaders;
        return setup;
    }
    if (first->size() < 7 || !startsWith(*first, 1, "vorbis")) return Error::UnknownCodec;
    if (first->size() < 30 || (*first)[0] != 1 || (*first)[11] == 0 || littleEndian32(*first, 12) == 0)
        return Error::BadHeaders;
    setup.codec = TrackCodec::vorbis;
    setup.channels = (*first)[11];
    setup.sample_rate = littleEndian32(*first, 12);
    const core::Bytes identification(first->begin(), first->end());
    OBR_TRY(std::optional<core::ByteSpan> comment_packet, nextOggPacket(reader));
    if (!comment_packet || comment_packet->size() < 7 || (*comment_packet)[0] != 3 || !startsWith(*comment_packet, 1, "vorbis"))
        return Error::BadHeaders;
    const core::Bytes comment(comment_packet->begin(), comment_packet->end());
    OBR_TRY(std::optional<core::ByteSpan> books, nextOggPacket(reader));
    if (!books || books->size() < 7 || (*books)[0] != 5 || !startsWith(*books, 1, "vorbis")) return Error::BadHeaders;
    // Xiph lacing: the count less one, the first two lengths, then the three headers.
    setup.extra.push_back(2);
    lacingLength(identification.size(), setup.extra);
    lacingLength(comment.size(), setup.extra);
    setup.extra.insert(setup.extra.end(), identification.begin(), identification.end());
    setup.extra.insert(setup.extra.end(), comment.begin(), comment.end());
    setup.extra.insert(setup.extra.end(), books->begin(), books->end());
    return setup;
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

Result<RecordingInfo> readRecordingInfo(core::ByteSpan file) {
    RecordingInfo info;
    if (startsWith(file, 0, "fLaC")) {
        OBR_TRY(FlacStreamInfo flac, readFlacStreamInfo(file));
        info.codec = TrackCodec::flac;
        info.sample_rate = flac.sample_rate;
        info.channels = flac.channels;
        info.frames = std::uint64_t{file[21] & 0x0Fu} << 32 | bigEndian32(file, 22);
        return info;
    }
    if (startsWith(file, 0, "OggS")) {
        OggReader reader;
        reader.data = file;
        OBR_TRY(OggCodecSetup setup, readOggHeaders(reader));
        while (nextOggPage(reader)) {
        }
        info.codec = setup.codec;
        info.sample_rate = setup.sample_rate;
        info.channels = setup.channels;
        if (reader.granule_seen) info.frames = static_cast<std::uint64_t>(std::max<std::int64_t>(reader.granule - setup.pre_skip, 0));
        return info;
    }
    Mp3Scanner scanner{file, mp3FramesStart(file)};
    auto frame = nextMp3Frame(scanner);
    if (!frame) return Error::NoFrames;
    info.sample_rate = frame->sample_rate;
    info.channels = frame->channels;
    for (; frame; frame = nextMp3Frame(scanner)) info.frames += frame->version == 0 ? 1152 : 576;
    return info;
}

}  // namespace formats
