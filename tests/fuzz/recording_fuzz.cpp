// Reads any bytes as a mod's recording: its headers, then every Ogg packet and every MP3 frame,
// which must lie within the bytes or the reader's own joined packet.
#include <cstddef>
#include <cstdint>

#include "formats/recording_containers.h"

namespace {

bool within(core::ByteSpan part, core::ByteSpan whole) {
    return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const core::ByteSpan file(data, size);
    (void)formats::readRecordingInfo(file);
    (void)formats::readFlacStreamInfo(file);
    formats::OggReader ogg;
    ogg.data = file;
    for (;;) {
        auto packet = formats::nextOggPacket(ogg);
        if (!packet || !*packet) break;
        if (!within(**packet, file) && !within(**packet, ogg.packet)) __builtin_trap();
    }
    formats::Mp3Scanner mp3{file, formats::mp3FramesStart(file)};
    if (mp3.position > size) __builtin_trap();
    while (const auto frame = formats::nextMp3Frame(mp3))
        if (!within(frame->bytes, file)) __builtin_trap();
    return 0;
}
