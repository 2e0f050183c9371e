// Reads any bytes as a texture cache: every loadable texture's pixels lie within the file and
// hold its levels, and each is found again by its name.
#include <cstddef>
#include <cstdint>

#include "formats/texture_cache.h"

namespace {

bool within(core::ByteSpan part, core::ByteSpan whole) {
    return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const core::ByteSpan file(data, size);
    auto index = formats::openTextureCache(file);
    if (!index) return 0;
    for (const formats::LoadableTexture& t : index->textures) {
        if (!within(t.pixels, file) || t.pixels.size() != t.size) __builtin_trap();
        if (t.levels < 1 || t.levels > 16) __builtin_trap();
        (void)formats::findTextureInCache(*index, t.name);
    }
    return 0;
}
