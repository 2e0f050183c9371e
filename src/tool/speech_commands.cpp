// speech decode, extract and encode: the game's speech files to WAV files and back.
#include <fmt/format.h>

#include <filesystem>

#include "formats/hog.h"
#include "formats/speech_codec.h"
#include "tool/commands.h"
#include "tool/listing.h"
#include "tool/io.h"

namespace tool {
namespace {

double seconds(std::size_t samples) { return static_cast<double>(samples) / formats::speech_rate; }

Result<void> decodeOne(const SpeechCommand& c, const ToolContext& ctx) {
    OBR_TRY(core::Bytes file, readInputFile(std::string(c.input)));
    OBR_TRY(std::vector<std::int16_t> samples, formats::decodeSpeechFile(std::move(file)));
    OBR_TRY_VOID(core::writeFileAtomically(c.out, formats::speechWaveImage(samples)));
    ctx.out.print("wrote {} samples, {:.2f} s, to {}\n", samples.size(), seconds(samples.size()), c.out);
    return ctx.out.status();
}

Result<void> extractArchive(const SpeechCommand& c, const ToolContext& ctx) {
    OBR_TRY(formats::HogArchive archive, formats::openHogArchive(std::filesystem::path(), c.input));
    const std::string folder(c.out);
    // Every line is decoded once before anything is written, so that a damaged one leaves no
    // half-made folder; one member's bytes and samples are held at a time.
    for (const formats::HogEntry& entry : archive.entries) {
        OBR_TRY(core::Bytes file, formats::readHogMember(archive, entry.offset, entry.size));
        if (!formats::isSpeechFile(file) || !core::isPlainFileName(entry.name)) continue;
        OBR_TRY_VOID(formats::decodeSpeechFile(std::move(file)));
    }
    OBR_TRY_VOID(core::createFolders(folder));
    std::uint64_t written = 0, skipped = 0;
    for (const formats::HogEntry& entry : archive.entries) {
        // One member's bytes, samples and WAVE image at a time.
        OBR_TRY(core::Bytes file, formats::readHogMember(archive, entry.offset, entry.size));
        if (!formats::isSpeechFile(file)) {
            ++skipped;
            continue;
        }
        if (!core::isPlainFileName(entry.name)) {
            writeUnsafeNameSkip(ctx.out, entry.name);
            continue;
        }
        OBR_TRY(std::vector<std::int16_t> samples, formats::decodeSpeechFile(std::move(file)));
        OBR_TRY_VOID(core::writeFileAtomically(joinPath(folder, entry.name + ".wav"), formats::speechWaveImage(samples)));
        ++written;
    }
    ctx.out.print("wrote {} to {}", countNoun(written, "line", "lines"), c.out);
    if (skipped != 0) ctx.out.print(", skipped {} that aren't speech files", countNoun(skipped, "member", "members"));
    ctx.out.put("\n");
    return ctx.out.status();
}

Result<void> encodeOne(const SpeechCommand& c, const ToolContext& ctx) {
    OBR_TRY(core::Bytes wave, readInputFile(std::string(c.input)));
    OBR_TRY(std::vector<std::int16_t> samples, formats::speechSamplesFromWave(wave));
    OBR_TRY(core::Bytes file, formats::encodeSpeech(samples));
    OBR_TRY_VOID(core::writeFileAtomically(c.out, file));
    ctx.out.print("wrote {} samples, {:.2f} s, to {}, {} bytes\n", samples.size(), seconds(samples.size()), c.out, file.size());
    return ctx.out.status();
}

}  // namespace

Result<void> runSpeechCommand(const SpeechCommand& c, const ToolContext& ctx) {
    switch (c.sub) {
    case SpeechCommand::Sub::decode: return decodeOne(c, ctx);
    case SpeechCommand::Sub::extract: return extractArchive(c, ctx);
    case SpeechCommand::Sub::encode: return encodeOne(c, ctx);
    }
    return Error::NotBuiltYet;
}

}  // namespace tool
