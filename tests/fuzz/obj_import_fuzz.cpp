// Reads any bytes as Wavefront OBJ text and builds the model it describes: every corner the
// reader gives lies within its lists, a scene past what a part holds is refused, and a built
// model writes without error.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "formats/shp_write.h"
#include "tool/model_builder.h"

namespace {

class NullSink final : public formats::ShpSink {
public:
    Result<void> write(core::ByteSpan) override { return {}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto source = tool::readObjModel(core::asText(core::ByteSpan(data, size)));
    if (!source) return 0;
    for (const tool::SourceObject& object : source->objects) {
        if (object.faces.size() > formats::shp_max_records) __builtin_trap();
        for (const tool::SourceFace& face : object.faces) {
            for (const tool::SourceCorner& c : face.corners) {
                if (c.position >= source->positions.size()) __builtin_trap();
                if (c.has_texcoord && c.texcoord >= source->texcoords.size()) __builtin_trap();
                if (c.has_normal && c.normal >= source->normals.size()) __builtin_trap();
            }
        }
    }
    for (const auto& p : source->positions) {
        for (float v : p) {
            if (!std::isfinite(v)) __builtin_trap();
        }
    }
    tool::ModelBuildOptions options;
    auto model = tool::buildShpModel(*source, options);
    if (!model) return 0;
    NullSink sink;
    if (!formats::writeShpModel(*model, sink)) __builtin_trap();
    return 0;
}
