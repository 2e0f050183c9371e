// The texture import's PNG calls. The shared PNG reader (formats/png) is not in this tree yet;
// until it is, PNG pictures are refused as Unsupported and left out with their warning. Switching
// over is these two functions: readPngHeader and decodePng / decodePng16 of formats/png.h.
#include "engine/kelvane/picture_files.h"

namespace engine {

Result<PngHeader> readTexturePngHeader(core::ByteSpan /*file*/) { return Error::Unsupported; }

Result<Picture> decodeTexturePng(core::ByteSpan file, bool /*sixteen_bit*/) {
    OBR_TRY(PngHeader header, readTexturePngHeader(file));
    (void)header;
    return Error::Unsupported;
}

}  // namespace engine
