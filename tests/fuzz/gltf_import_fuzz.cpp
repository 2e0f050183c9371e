// Reads any bytes as a glTF document (buffers only from data: URIs) and walks its scene into the
// model builder: no node is read twice, no object holds more faces than a part, and a built
// model writes without error.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "formats/shp_write.h"
#include "tool/gltf_scene.h"

namespace {

class NullSink final : public formats::ShpSink {
public:
    Result<void> write(core::ByteSpan) override { return {}; }
};

// Files beside the document never exist here.
Result<std::optional<core::Bytes>> noFile(void*, std::string_view) { return std::optional<core::Bytes>(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = core::asText(core::ByteSpan(data, size));
    const tool::Json root = tool::Json::parse(text.begin(), text.end(), nullptr, false);
    if (root.is_discarded() || !root.is_object()) return 0;
    std::uint64_t budget = 1 << 20;
    tool::GltfImport import;
    import.view.root = &root;
    import.view.loader = {nullptr, noFile, &budget};
    if (const tool::Json* buffers = tool::getJsonMember(root, "buffers"); buffers && buffers->is_array()) {
        for (const tool::Json& b : *buffers) {
            const tool::Json* uri = tool::getJsonMember(b, "uri");
            std::optional<core::Bytes> bytes;
            if (uri && uri->is_string()) {
                auto loaded = tool::loadGltfUri(import.view.loader, uri->get_ref<const std::string&>());
                if (!loaded) return 0;
                bytes = std::move(*loaded);
            }
            import.view.buffers.push_back(bytes.value_or(core::Bytes{}));
        }
    }
    const tool::Json* scenes = tool::getJsonMember(root, "scenes");
    if (!scenes || !scenes->is_array() || scenes->empty()) return 0;
    const tool::Json* nodes = tool::getJsonMember((*scenes)[0], "nodes");
    if (!nodes || !nodes->is_array()) return 0;
    for (const tool::Json& node : *nodes) {
        const std::optional<std::uint64_t> index = tool::jsonIndex(node);
        if (!index || !tool::readGltfNode(import, *index, tool::identity_matrix, 0)) return 0;
    }
    if (import.faces_read > tool::gltf_max_faces) __builtin_trap();
    for (const tool::SourceObject& object : import.source.objects) {
        if (object.faces.size() > formats::shp_max_records) __builtin_trap();
    }
    auto model = tool::buildShpModel(import.source, tool::ModelBuildOptions{});
    if (!model) return 0;
    NullSink sink;
    if (!formats::writeShpModel(*model, sink)) __builtin_trap();
    return 0;
}
