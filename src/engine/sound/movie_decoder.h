// The decoders of movies and recordings over FFmpeg's libavcodec: the audio half (opening a
// track's MP3, FLAC, Vorbis or Opus decoder, handing it packets, taking its samples as 16-bit
// values, freeing it). The containers are read by our own code; only codec packets come here.
#pragma once
#include <memory>
#include <vector>

#include "core/bytes.h"
#include "core/result.h"
#include "formats/recording_containers.h"

namespace engine {

struct AudioDecoder;

class MovieDecoder {
public:
    virtual ~MovieDecoder() = default;
    // `extra` is the codec's set-up (Vorbis and Opus); Decoding when FFmpeg can't open it.
    virtual Result<AudioDecoder*> openTrackAudioDecoder(formats::TrackCodec codec, core::ByteSpan extra) = 0;
    virtual Result<void> sendAudioPacket(AudioDecoder* decoder, core::ByteSpan packet) = 0;
    // Appends the next decoded frame's samples, interleaved; false when none is ready.
    virtual Result<bool> receiveAudioSamples(AudioDecoder* decoder, std::vector<std::int16_t>& samples) = 0;
    virtual void freeMovieDecoder(AudioDecoder* decoder) = 0;
};

// FFmpeg's decoders.
std::unique_ptr<MovieDecoder> ffmpegMovieDecoder();

}  // namespace engine
