// speech decode, extract and encode: the game's speech files to WAV files and back.
#include <algorithm>

#include <fmt/format.h>

#include <filesystem>

#include "formats/hog.h"
#include "tool/commands.h"
#include "tool/listing.h"
#include "tool/io.h"
#include "tool/speech_codec.h"

namespace tool {

bool isSpeechFile(core::ByteSpan file) {
    if (file.size() < 12) return false;
    std::string_view tag = core::asText(file.subspan(4, 4));
    return tag == "CB97" || tag == "CB00";
}

bool isScrambledSpeech(core::ByteSpan file) {
    if (file.size() < 21) return false;
    std::string_view text = core::asText(file);
    return text.substr(0, 3) != "man" && text.substr(0, 2) != "CB";
}

void unscrambleSpeech(std::span<std::uint8_t> file, const std::array<std::uint8_t, 4>& key) {
    if (file.size() < 21) return;
    for (std::size_t i = 12; i < file.size() - 8; ++i) file[i] ^= key[(i - 12) % 4];
}

core::Bytes speechWave(std::span<const std::int16_t> samples) {
    const auto data = static_cast<std::uint32_t>(samples.size() * 2);
    core::ByteWriter w;
    w.text("RIFF");
    w.u32(36 + data);
    w.text("WAVEfmt ");
    w.u32(16);
    w.u16(1);
    w.u16(1);
    w.u32(22050);
    w.u32(44100);
    w.u16(2);
    w.u16(16);
    w.text("data");
    w.u32(data);
    for (std::int16_t s : samples) w.i16(s);
    return w.take();
}

namespace {

// Unscrambles when the file says so, then decodes.
Result<std::vector<std::int16_t>> decodeSpeechFile(core::Bytes& file) {
    if (isScrambledSpeech(file)) {
        auto key = speechScrambleKey();
        if (!key) return Error::NotBuiltYet;
        unscrambleSpeech(file, *key);
    }
    SpeechHeader header;
    std::copy_n(file.begin(), 8, header.head.begin());
    header.value = *core::readU32le(file, 8);
    return decodeSpeech(header, core::ByteSpan(file).subspan(12));
}

Result<void> decodeOne(const SpeechCommand& c, const ToolContext& ctx) {
    OBR_TRY(core::Bytes file, readInputFile(std::string(c.input)));
    if (!isSpeechFile(file)) return Error::NotASpeechFile;
    OBR_TRY(std::vector<std::int16_t> samples, decodeSpeechFile(file));
    OBR_TRY_VOID(writeWholeFile(std::string(c.out), speechWave(samples)));
    ctx.out.print("wrote {} samples, {:.2f} s, to {}\n", samples.size(), static_cast<double>(samples.size()) / 22050.0, c.out);
    return ctx.out.status();
}

Result<void> extractArchive(const SpeechCommand& c, const ToolContext& ctx) {
    OBR_TRY(formats::HogArchive archive, formats::openHogArchive(std::filesystem::path(), c.input));
    const std::string folder(c.out);
    OBR_TRY_VOID(core::createFolders(folder));
    std::uint64_t written = 0, skipped = 0;
    for (const formats::HogEntry& entry : archive.entries) {
        // One member's bytes, samples and WAVE image at a time.
        OBR_TRY(core::Bytes file, formats::readHogMember(archive, entry.offset, entry.size));
        if (!isSpeechFile(file)) {
            ++skipped;
            continue;
        }
        if (!core::isPlainFileName(entry.name)) {
            writeUnsafeNameSkip(ctx.out, entry.name);
            continue;
        }
        OBR_TRY(std::vector<std::int16_t> samples, decodeSpeechFile(file));
        OBR_TRY_VOID(writeWholeFile(joinPath(folder, entry.name + ".wav"), speechWave(samples)));
        ++written;
    }
    ctx.out.print("wrote {} to {}", countNoun(written, "line", "lines"), c.out);
    if (skipped != 0) ctx.out.print(", skipped {} that aren't speech files", countNoun(skipped, "member", "members"));
    ctx.out.put("\n");
    return ctx.out.status();
}

}  // namespace

Result<void> runSpeechCommand(const SpeechCommand& c, const ToolContext& ctx) {
    switch (c.sub) {
    case SpeechCommand::Sub::decode: return decodeOne(c, ctx);
    case SpeechCommand::Sub::extract: return extractArchive(c, ctx);
    case SpeechCommand::Sub::encode: return encodeSpeechFile(c.input, c.out, ctx.out);
    }
    return Error::NotBuiltYet;
}

}  // namespace tool
