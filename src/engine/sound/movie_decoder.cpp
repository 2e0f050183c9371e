#include "engine/sound/movie_decoder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace engine {

struct AudioDecoder {
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
};

namespace {

void release(AudioDecoder* d) {
    if (d == nullptr) return;
    av_frame_free(&d->frame);
    av_packet_free(&d->packet);
    avcodec_free_context(&d->context);
    delete d;
}

AVCodecID codecId(formats::TrackCodec codec) {
    switch (codec) {
    case formats::TrackCodec::mp3: return AV_CODEC_ID_MP3;
    case formats::TrackCodec::flac: return AV_CODEC_ID_FLAC;
    case formats::TrackCodec::vorbis: return AV_CODEC_ID_VORBIS;
    case formats::TrackCodec::opus: return AV_CODEC_ID_OPUS;
    }
    return AV_CODEC_ID_NONE;
}

std::int16_t fromFloat(float v) {
    const float s = std::nearbyint(v * 32768.0f);
    return static_cast<std::int16_t>(std::isnan(s) ? 0.0f : std::clamp(s, -32768.0f, 32767.0f));
}

class FfmpegDecoder final : public MovieDecoder {
public:
    Result<AudioDecoder*> openTrackAudioDecoder(formats::TrackCodec codec, core::ByteSpan extra) override {
        const AVCodec* found = avcodec_find_decoder(codecId(codec));
        if (found == nullptr) return Error::Decoding;
        std::unique_ptr<AudioDecoder, void (*)(AudioDecoder*)> d(new (std::nothrow) AudioDecoder, &release);
        if (!d) return Error::OutOfMemory;
        d->context = avcodec_alloc_context3(found);
        if (d->context == nullptr) return Error::OutOfMemory;
        if (codec == formats::TrackCodec::vorbis || codec == formats::TrackCodec::opus) {
            if (extra.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) - AV_INPUT_BUFFER_PADDING_SIZE)
                return Error::Decoding;
            auto* copy = static_cast<std::uint8_t*>(av_mallocz(extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
            if (copy == nullptr) return Error::OutOfMemory;
            std::copy(extra.begin(), extra.end(), copy);
            d->context->extradata = copy;
            d->context->extradata_size = static_cast<int>(extra.size());
            if (codec == formats::TrackCodec::opus) d->context->pkt_timebase = AVRational{1, 48000};
        }
        if (avcodec_open2(d->context, found, nullptr) < 0) return Error::Decoding;
        d->packet = av_packet_alloc();
        d->frame = av_frame_alloc();
        if (d->packet == nullptr || d->frame == nullptr) return Error::OutOfMemory;
        return d.release();
    }

    Result<void> sendAudioPacket(AudioDecoder* d, core::ByteSpan packet) override {
        if (packet.size() >= (std::size_t{1} << 31)) return Error::Decoding;
        if (av_new_packet(d->packet, static_cast<int>(packet.size())) < 0) return Error::OutOfMemory;
        std::copy(packet.begin(), packet.end(), d->packet->data);
        const int sent = avcodec_send_packet(d->context, d->packet);
        av_packet_unref(d->packet);
        if (sent < 0) return Error::Decoding;
        return {};
    }

    Result<bool> receiveAudioSamples(AudioDecoder* d, std::vector<std::int16_t>& samples) override try {
        const int got = avcodec_receive_frame(d->context, d->frame);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return false;
        if (got < 0) return Error::Decoding;
        const AVFrame& f = *d->frame;
        const std::size_t channels = static_cast<std::size_t>(f.ch_layout.nb_channels);
        const std::size_t frames = static_cast<std::size_t>(f.nb_samples);
        const std::size_t needed = samples.size() + frames * channels;
        if (needed > samples.capacity()) samples.reserve(needed + needed / 2 + 64);
        const auto format = static_cast<AVSampleFormat>(f.format);
        bool ok = true;
        for (std::size_t i = 0; i < frames && ok; ++i)
            for (std::size_t c = 0; c < channels; ++c) {
                switch (format) {
                case AV_SAMPLE_FMT_S16: samples.push_back(reinterpret_cast<const std::int16_t*>(f.data[0])[i * channels + c]); break;
                case AV_SAMPLE_FMT_S16P: samples.push_back(reinterpret_cast<const std::int16_t*>(f.data[c])[i]); break;
                case AV_SAMPLE_FMT_S32:
                    samples.push_back(static_cast<std::int16_t>(reinterpret_cast<const std::int32_t*>(f.data[0])[i * channels + c] >> 16));
                    break;
                case AV_SAMPLE_FMT_S32P:
                    samples.push_back(static_cast<std::int16_t>(reinterpret_cast<const std::int32_t*>(f.data[c])[i] >> 16));
                    break;
                case AV_SAMPLE_FMT_FLT: samples.push_back(fromFloat(reinterpret_cast<const float*>(f.data[0])[i * channels + c])); break;
                case AV_SAMPLE_FMT_FLTP: samples.push_back(fromFloat(reinterpret_cast<const float*>(f.data[c])[i])); break;
                default: ok = false; break;
                }
                if (!ok) break;
            }
        av_frame_unref(d->frame);
        if (!ok) return Error::Decoding;
        return true;
    } catch (const std::bad_alloc&) {
        av_frame_unref(d->frame);
        return Error::OutOfMemory;
    }

    void freeMovieDecoder(AudioDecoder* d) override { release(d); }
};

}  // namespace

std::unique_ptr<MovieDecoder> ffmpegMovieDecoder() { return std::make_unique<FfmpegDecoder>(); }

}  // namespace engine
