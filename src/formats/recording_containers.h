// The containers of mods' recordings, read in place: the FLAC stream header, MP3 frames behind an
// ID3v2 tag, and Ogg pages with their checksums joined into packets, with the Opus and Vorbis
// headers that set up a decoder. Only the codec data goes to a decoder; a damaged Ogg page or
// garbage between MP3 frames is passed over.
#pragma once
#include <cstdint>
#include <optional>

#include "core/bytes.h"
#include "core/result.h"

namespace formats {

// The codecs of recordings and movies' tracks, as the decoders know them.
enum class TrackCodec : std::uint8_t { mp3, flac, vorbis, opus };

struct FlacStreamInfo {
    std::uint32_t sample_rate = 0;
    std::uint8_t channels = 0;
};
// NotFlac without "fLaC"; NoStreamInfo when the first metadata block is not a 34-byte STREAMINFO.
Result<FlacStreamInfo> readFlacStreamInfo(core::ByteSpan file);

struct Mp3Frame {
    core::ByteSpan bytes;  // header included
    std::uint32_t bitrate = 0;  // bits a second
    std::uint32_t sample_rate = 0;
    std::uint8_t version = 0;  // 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5
    std::uint8_t padding = 0;
    std::uint8_t channels = 2;
};
struct Mp3Scanner {
    core::ByteSpan data;
    std::uint64_t position = 0;
};
// Where the frames start: past an ID3v2 tag (and its footer), at most the data's length.
std::uint64_t mp3FramesStart(core::ByteSpan data);
// The next Layer III frame from the scan position; none at the end, before an ID3v1 tag or a
// truncated frame.
std::optional<Mp3Frame> nextMp3Frame(Mp3Scanner& scanner);

// Ogg's checksum: CRC-32 with polynomial 0x04C11DB7, not reflected, from 0.
std::uint32_t oggChecksum(core::ByteSpan bytes, std::uint32_t crc = 0);

struct OggReader {
    core::ByteSpan data;
    std::uint64_t position = 0;
    core::ByteSpan lacing;
    core::ByteSpan body;
    bool page_loaded = false;
    std::size_t next_lacing = 0;
    std::size_t body_used = 0;
    core::Bytes packet;  // a packet that spans pages, joined
    std::int64_t granule = 0;
    bool granule_seen = false;
    std::uint32_t serial = 0;
    bool serial_set = false;
    std::uint32_t sequence = 0;
    bool continuing = false;
    bool ended = false;  // the end-of-stream page was read
};
// Loads the next good page of the first stream; false at the end.
bool nextOggPage(OggReader& reader);
// The next packet, valid until the next call; none at the end; OutOfMemory when a spanning
// packet can't be joined.
Result<std::optional<core::ByteSpan>> nextOggPacket(OggReader& reader);

// An Ogg stream's codec as its header packets set it up.
struct OggCodecSetup {
    TrackCodec codec = TrackCodec::opus;
    core::Bytes extra;  // the decoder's extra data
    std::uint32_t sample_rate = 0;
    std::uint8_t channels = 0;
    std::uint16_t pre_skip = 0;  // Opus
};
// Reads the header packets, leaving the reader at the first audio packet: NoStream without a
// packet, UnknownCodec for neither Opus nor Vorbis, BadHeaders for a missing or malformed header.
Result<OggCodecSetup> readOggHeaders(OggReader& reader);

// What a compressed recording's headers say without decoding it: "fLaC" a FLAC stream, "OggS"
// an Ogg stream, else MP3 frames. The length comes from FLAC's total samples, Ogg's last granule
// position (less Opus's pre-skip) or the MP3 frames counted; 0 when the header doesn't say.
struct RecordingInfo {
    TrackCodec codec = TrackCodec::mp3;
    std::uint32_t sample_rate = 0;
    std::uint8_t channels = 0;
    std::uint64_t frames = 0;
};
Result<RecordingInfo> readRecordingInfo(core::ByteSpan file);

}  // namespace formats
