// Reads any bytes as an SHP model.
#include <cstddef>
#include <cstdint>

#include "formats/shp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto model = formats::readShpModel(core::ByteSpan(data, size));
    if (!model) return 0;
    for (const formats::ModelPart& part : model->parts) {
        if (part.node_face_lists.size() != part.tree_nodes.size()) __builtin_trap();
        if (!part.attachment_extras.empty() && part.attachment_extras.size() != part.attachments.size()) __builtin_trap();
    }
    if (model->trailing_bytes > size) __builtin_trap();
    return 0;
}
