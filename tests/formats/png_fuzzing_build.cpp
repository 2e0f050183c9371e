// The PNG reader as the fuzz build compiles it (FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION defined):
// a chunk's CRC is taken as right, so that mutated inputs reach the steps after the chunk walk.
#include <gtest/gtest.h>

#include <zlib.h>

#include "formats/png.h"

using core::Bytes;

namespace {

Bytes fileWithBrokenCrcs(const Bytes& image_data) {
    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    formats::writePngChunk(file, "IHDR", Bytes{0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 0, 0});
    formats::writePngChunk(file, "tEXt", Bytes{'h', 'i'});
    formats::writePngChunk(file, "IDAT", image_data);
    formats::writePngChunk(file, "IEND", {});
    // Every chunk's last CRC byte, from the end: IEND, IDAT, tEXt, IHDR.
    std::size_t end = file.size();
    for (std::size_t length : {std::size_t{0}, image_data.size(), std::size_t{2}, std::size_t{13}}) {
        file[end - 1] ^= 0x5A;
        end -= length + 12;
    }
    return file;
}

Bytes zlibOf(const Bytes& raw) {
    uLongf n = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(n);
    compress2(out.data(), &n, raw.data(), static_cast<uLong>(raw.size()), 6);
    out.resize(n);
    return out;
}

}  // namespace

TEST(PngFuzzingBuild, ChunksAreReadWhateverTheirCrcs) {
    auto pic = formats::decodePng(fileWithBrokenCrcs(zlibOf({0, 200})));
    ASSERT_TRUE(pic.ok()) << errorName(pic.error());
    EXPECT_EQ(pic->pixels, (Bytes{200, 200, 200, 255}));
    // What follows the walk still refuses a bad stream.
    EXPECT_EQ(formats::decodePng(fileWithBrokenCrcs(zlibOf({0}))).error(), Error::Corrupt);
}
