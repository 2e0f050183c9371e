#include "engine/sound/mod_recordings.h"

#include <algorithm>
#include <new>

#include <fmt/format.h>

#include "core/log.h"
#include "engine/sound/movie_decoder.h"
#include "formats/mod_source.h"
#include "formats/wave.h"

namespace engine {
namespace {

constexpr std::string_view extensions[] = {".wav", ".flac", ".mp3", ".ogg", ".opus"};
constexpr std::size_t name_capacity = 133;

void freeStream(RecordingStream& s) {
    if (s.decoder != nullptr && s.decoders != nullptr) s.decoders->freeMovieDecoder(s.decoder);
    s.decoder = nullptr;
    s.samples = {};
    s.ogg.packet = {};
}

Result<void> openFlac(RecordingStream& s) {
    OBR_TRY(formats::FlacStreamInfo info, formats::readFlacStreamInfo(s.file));
    OBR_TRY(s.decoder, s.decoders->openTrackAudioDecoder(formats::TrackCodec::flac, {}));
    s.sample_rate = info.sample_rate;
    s.channels = info.channels;
    s.container = 1;
    // The FLAC decoder takes the whole file as one packet and gives its frames one by one.
    return s.decoders->sendAudioPacket(s.decoder, s.file);
}

Result<void> openMp3(RecordingStream& s) {
    const std::uint64_t start = formats::mp3FramesStart(s.file);
    s.mp3 = {s.file, start};
    const auto first = formats::nextMp3Frame(s.mp3);
    if (!first) return Error::NoFrames;
    OBR_TRY(s.decoder, s.decoders->openTrackAudioDecoder(formats::TrackCodec::mp3, {}));
    s.sample_rate = first->sample_rate;
    s.channels = first->channels;
    s.mp3.position = start;
    s.container = 0;
    return {};
}

Result<void> openOgg(RecordingStream& s) {
    s.ogg = formats::OggReader{};
    s.ogg.data = s.file;
    OBR_TRY(formats::OggCodecSetup setup, formats::readOggHeaders(s.ogg));
    OBR_TRY(s.decoder, s.decoders->openTrackAudioDecoder(setup.codec, setup.extra));
    s.sample_rate = setup.sample_rate;
    s.channels = setup.channels;
    s.pre_skip = setup.pre_skip;
    s.container = 2;
    return {};
}

// Sends a packet and takes every frame it gives.
Result<void> decodePacket(RecordingStream& s, core::ByteSpan packet) {
    OBR_TRY_VOID(s.decoders->sendAudioPacket(s.decoder, packet));
    for (;;) {
        OBR_TRY(bool more, s.decoders->receiveAudioSamples(s.decoder, s.samples));
        if (!more) return {};
    }
}

}  // namespace

std::string_view recordingExtension(RecordingKind kind) { return extensions[static_cast<std::size_t>(kind)]; }

RecordingStream::~RecordingStream() { freeStream(*this); }

ModRecordingFile loadModRecording(const formats::ModFileMap& mods, std::string_view stem) {
    ModRecordingFile out;
    for (std::size_t k = 0; k < std::size(extensions); ++k) {
        if (stem.size() + extensions[k].size() > name_capacity) break;
        std::string name(stem);
        name += extensions[k];
        const auto at = mods.findModFile(name);
        if (!at) continue;
        auto bytes = formats::readSourceEntry(mods.sources()[at->source], at->file, false);
        if (!bytes) {
            core::logMessage(core::LogLevel::warning, "mods",
                             fmt::format("can't read the recording {}: {}", name, errorName(bytes.error())));
            return out;
        }
        if (bytes->empty()) continue;
        out.bytes = std::move(*bytes);
        out.kind = static_cast<RecordingKind>(k);
        out.found = true;
        return out;
    }
    return out;
}

Result<bool> openRecording(MovieDecoder* decoders, ModRecordingFile&& recording, RecordingStream& stream,
                           core::Bytes& wave) {
    if (recording.kind == RecordingKind::wave) {
        wave = std::move(recording.bytes);
        return false;
    }
    core::Bytes file = std::move(recording.bytes);
    if (decoders == nullptr) return Error::NoDecoder;
    stream.decoders = decoders;
    stream.file = std::move(file);
    Result<void> opened = recording.kind == RecordingKind::flac  ? openFlac(stream)
                          : recording.kind == RecordingKind::mp3 ? openMp3(stream)
                                                                 : openOgg(stream);
    if (!opened) {
        freeStream(stream);
        stream.file = {};
        return opened.error();
    }
    return true;
}

Result<SpanEnd> decodeRecordingSpan(RecordingStream& s, std::uint64_t frames) {
    const std::uint64_t add = frames > no_recording_cap / std::max<std::uint64_t>(s.channels, 1)
                                  ? no_recording_cap
                                  : frames * s.channels;
    const std::uint64_t target = s.samples.size() > no_recording_cap - add ? no_recording_cap : s.samples.size() + add;
    try {
        while (s.samples.size() < target) {
            if (s.container == 1) {
                OBR_TRY(bool more, s.decoders->receiveAudioSamples(s.decoder, s.samples));
                if (!more) return SpanEnd::ended;
            } else if (s.container == 0) {
                const auto frame = formats::nextMp3Frame(s.mp3);
                if (!frame) return SpanEnd::ended;
                OBR_TRY_VOID(decodePacket(s, frame->bytes));
            } else {
                OBR_TRY(std::optional<core::ByteSpan> packet, formats::nextOggPacket(s.ogg));
                if (!packet) return SpanEnd::ended;
                OBR_TRY_VOID(decodePacket(s, *packet));
            }
        }
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    return SpanEnd::more;
}

Result<core::Bytes> wrapPcmAsWave(RecordingStream& s) {
    std::size_t n = s.samples.size();
    // The decoder gives whole packets: the last granule position says where the stream ends.
    if (s.container == 2 && s.ogg.granule_seen) {
        const std::int64_t frames = std::max<std::int64_t>(s.ogg.granule - s.pre_skip, 0);
        n = static_cast<std::size_t>(std::min<std::uint64_t>(n, static_cast<std::uint64_t>(frames) * s.channels));
    }
    Result<core::Bytes> wave = Error::OutOfMemory;
    try {
        wave = formats::pcm16WaveImage(std::span<const std::int16_t>(s.samples.data(), n), s.channels, s.sample_rate);
    } catch (const std::bad_alloc&) {
    }
    freeStream(s);
    return wave;
}

Result<core::Bytes> decodeRecording(MovieDecoder* decoders, ModRecordingFile&& recording, std::uint64_t cap) {
    RecordingStream stream;
    core::Bytes wave;
    OBR_TRY(bool streamed, openRecording(decoders, std::move(recording), stream, wave));
    if (!streamed) {
        if (wave.size() > cap) return Error::TooLarge;
        return wave;
    }
    for (;;) {
        auto span = decodeRecordingSpan(stream, stream.sample_rate);
        if (!span) return span.error();  // the stream frees the rest
        if (stream.samples.size() > cap / 2) return Error::TooLarge;
        if (*span == SpanEnd::ended) break;
    }
    return wrapPcmAsWave(stream);
}

void warnRecordingLeftOut(std::string_view stem, RecordingKind kind, Error error) {
    const std::string reason = error == Error::NoDecoder ? "there's no decoder for it" : std::string(errorName(error));
    core::logMessage(core::LogLevel::warning, "mods",
                     fmt::format("the recording {}{} is left out: {}", stem, recordingExtension(kind), reason));
}

std::optional<core::Bytes> findModRecording(MovieDecoder* decoders, const formats::ModFileMap& mods,
                                            std::string_view stem) {
    ModRecordingFile file = loadModRecording(mods, stem);
    if (!file.found) return std::nullopt;
    if (file.kind == RecordingKind::wave) return std::move(file.bytes);
    const auto leftOut = [&](Error e) {
        warnRecordingLeftOut(stem, file.kind, e);
        return std::nullopt;
    };
    if (decoders == nullptr) return leftOut(Error::NoDecoder);
    // The headers are told apart by their bytes; a ".flac" file's own reason is the FLAC reader's.
    if (file.kind == RecordingKind::flac)
        if (auto flac = formats::readFlacStreamInfo(file.bytes); !flac) return leftOut(flac.error());
    const auto info = formats::readRecordingInfo(file.bytes);
    if (!info) return leftOut(info.error());
    if (info->frames > recording_cap / 2 / std::max<std::uint8_t>(info->channels, 1)) return leftOut(Error::TooLarge);
    return std::move(file.bytes);
}

RecordingKind recordingKindOf(formats::TrackCodec codec) {
    switch (codec) {
    case formats::TrackCodec::flac: return RecordingKind::flac;
    case formats::TrackCodec::mp3: return RecordingKind::mp3;
    case formats::TrackCodec::vorbis: return RecordingKind::ogg;
    case formats::TrackCodec::opus: return RecordingKind::opus;
    }
    return RecordingKind::mp3;
}

SpeechRecordings speechRecordings(MovieDecoder* decoders) {
    SpeechRecordings r;
    r.context = decoders;
    r.find = [](void* context, const formats::ModFileMap& mods, std::string_view stem) {
        return findModRecording(static_cast<MovieDecoder*>(context), mods, stem);
    };
    return r;
}

}  // namespace engine
