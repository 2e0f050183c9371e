// The speech commands' codec: the shared speech decoder and encoder of formats/speech_codec.h.
#include "tool/speech_codec.h"

#include <fmt/format.h>

#include "formats/scramble_key.h"
#include "formats/speech_codec.h"
#include "tool/context.h"
#include "tool/io.h"

namespace tool {

Result<std::vector<std::int16_t>> decodeSpeech(const SpeechHeader& header, core::ByteSpan payload) {
    return formats::decodeSpeech(payload, header.value);
}

std::optional<std::array<std::uint8_t, 4>> speechScrambleKey() { return formats::payload_scramble_key; }

Result<void> encodeSpeechFile(std::string_view wav_path, std::string_view out_path, OutputWriter& out) {
    OBR_TRY(core::Bytes wave, readInputFile(std::string(wav_path)));
    OBR_TRY(std::vector<std::int16_t> samples, formats::speechSamplesFromWave(wave));
    OBR_TRY(core::Bytes file, formats::encodeSpeech(samples));
    OBR_TRY_VOID(writeWholeFile(std::string(out_path), file));
    out.print("wrote {} samples, {:.2f} s, to {}, {} bytes\n", samples.size(), static_cast<double>(samples.size()) / 22050.0,
              out_path, file.size());
    return out.status();
}

}  // namespace tool
