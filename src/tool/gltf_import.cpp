// shp from-gltf's road: the container, the document's top level, its buffers and materials, the
// scene's nodes, then the builder, the model file and the material pictures.
#include "tool/gltf_import.h"

#include <new>

#include "core/file_io.h"
#include "tool/context.h"
#include "tool/gltf_scene.h"
#include "tool/io.h"
#include "tool/listing.h"
#include "tool/shp_tools.h"
#include "tool/source_names.h"

namespace tool {
namespace {

std::uint32_t le32(core::ByteSpan bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
           std::uint32_t{bytes[at + 3]} << 24;
}

constexpr std::uint32_t chunk_json = 0x4E4F534A;  // "JSON"
constexpr std::uint32_t chunk_bin = 0x004E4942;   // "BIN\0"

constexpr std::string_view known_extensions[] = {
    "KHR_materials_emissive_strength", "KHR_materials_specular", "KHR_texture_transform"};

Result<std::optional<core::Bytes>> loadNearby(void* context, std::string_view path) {
    return readNearbyFile(*static_cast<NearbyFiles*>(context), path);
}

Result<void> checkRequiredExtensions(const Json& root) {
    const Json* required = getJsonMember(root, "extensionsRequired");
    if (!required || !required->is_array()) return {};
    for (const Json& entry : *required) {
        if (!entry.is_string()) continue;
        const std::string& name = entry.get_ref<const std::string&>();
        bool known = false;
        for (const std::string_view k : known_extensions) known = known || name == k;
        if (!known) return Error::Unsupported;
    }
    return {};
}

Result<void> loadBuffers(GltfView& view, const std::optional<core::ByteSpan>& binary) {
    const Json* buffers = getJsonMember(*view.root, "buffers");
    if (!buffers || !buffers->is_array()) return {};
    for (std::size_t i = 0; i < buffers->size(); ++i) {
        const Json& entry = (*buffers)[i];
        if (!entry.is_object()) return Error::BadIndex;
        if (const Json* uri = getJsonMember(entry, "uri")) {
            if (!uri->is_string()) return Error::BadIndex;
            OBR_TRY(std::optional<core::Bytes> bytes, loadGltfUri(view.loader, uri->get_ref<const std::string&>()));
            if (!bytes) return Error::MissingBuffer;
            view.buffers.push_back(std::move(*bytes));
        } else if (i == 0 && binary) {
            view.buffers.emplace_back(binary->begin(), binary->end());
        } else {
            return Error::MissingBuffer;
        }
    }
    return {};
}

Result<ImportedMaterial> readMaterial(const GltfView& view, const Json& entry, std::size_t index) {
    if (!entry.is_object()) return Error::BadIndex;
    ImportedMaterial m;
    const Json* name = getJsonMember(entry, "name");
    if (name && name->is_string() && !name->get_ref<const std::string&>().empty()) {
        m.name = name->get<std::string>();
    } else {
        m.name = "material " + std::to_string(index);
    }
    const Json* pbr = getJsonMember(entry, "pbrMetallicRoughness");
    if (pbr && pbr->is_object()) {
        m.base_colour = readJsonVec4(*pbr, "baseColorFactor", m.base_colour);
        if (const Json* v = getJsonMember(*pbr, "metallicFactor")) m.metallic = jsonNumber(*v).value_or(m.metallic);
        if (const Json* v = getJsonMember(*pbr, "roughnessFactor")) m.roughness = jsonNumber(*v).value_or(m.roughness);
        OBR_TRY(m.colour, readGltfTextureImage(view, *pbr, "baseColorTexture"));
        OBR_TRY(m.metal_roughness, readGltfTextureImage(view, *pbr, "metallicRoughnessTexture"));
    }
    OBR_TRY(m.normal, readGltfTextureImage(view, entry, "normalTexture"));
    OBR_TRY(m.occlusion, readGltfTextureImage(view, entry, "occlusionTexture"));
    OBR_TRY(m.emissive, readGltfTextureImage(view, entry, "emissiveTexture"));
    m.emissive_factor = readJsonVec3(entry, "emissiveFactor", m.emissive_factor);
    float strength = 1;
    if (const Json* extensions = getJsonMember(entry, "extensions")) {
        if (const Json* ext = getJsonMember(*extensions, "KHR_materials_emissive_strength")) {
            if (const Json* v = getJsonMember(*ext, "emissiveStrength")) strength = jsonNumber(*v).value_or(strength);
        }
    }
    for (float& f : m.emissive_factor) f *= strength;
    const Json* double_sided = getJsonMember(entry, "doubleSided");
    m.double_sided = double_sided && double_sided->is_boolean() && double_sided->get<bool>();
    return m;
}

Result<std::vector<ImportedMaterial>> readMaterials(const GltfView& view) {
    std::vector<ImportedMaterial> materials;
    const Json* list = getJsonMember(*view.root, "materials");
    if (!list || !list->is_array()) return materials;
    for (std::size_t i = 0; i < list->size(); ++i) {
        OBR_TRY(ImportedMaterial m, readMaterial(view, (*list)[i], i));
        materials.push_back(std::move(m));
    }
    return materials;
}

// The scene's root nodes, each read at depth 0; a document without such a scene reads none.
Result<void> readScene(GltfImport& import) {
    const Json& root = *import.view.root;
    std::uint64_t index = 0;
    if (const Json* scene = getJsonMember(root, "scene"); scene && scene->is_number_integer()) {
        index = jsonIndex(*scene).value_or(0);
    }
    const Json* scenes = getJsonMember(root, "scenes");
    if (!scenes || !scenes->is_array() || index >= scenes->size()) return {};
    const Json* nodes = getJsonMember((*scenes)[static_cast<std::size_t>(index)], "nodes");
    if (!nodes || !nodes->is_array() || nodes->empty()) return {};
    for (const Json& node : *nodes) {
        if (!jsonIndex(node)) return Error::BadIndex;
    }
    for (const Json& node : *nodes) OBR_TRY_VOID(readGltfNode(import, *jsonIndex(node), identity_matrix, 0));
    return {};
}

}  // namespace

Result<std::optional<core::Bytes>> readNearbyFile(NearbyFiles& files, std::string_view uri) {
    if (!core::isSafeRelativePath(uri)) return std::optional<core::Bytes>();
    // A file of more than what is left of the budget is StreamTooLong, and so unreadable.
    Result<core::Bytes> bytes = core::readWholeRegularFile(core::current_folder, joinPath(files.folder, uri), files.budget + 1);
    if (!bytes) {
        if (bytes.error() == Error::OutOfMemory) return Error::OutOfMemory;
        return std::optional<core::Bytes>();
    }
    files.budget -= bytes->size();
    return std::optional<core::Bytes>(std::move(*bytes));
}

Result<GltfContainer> openGltfContainer(core::ByteSpan input) {
    const std::string_view text = core::asText(input);
    if (text.substr(0, 4) != "glTF") return GltfContainer{text, std::nullopt};
    if (input.size() < 20) return Error::NotGltf;
    GltfContainer container;
    bool have_json = false;
    std::size_t at = 12;
    while (input.size() - at >= 8) {
        const std::uint64_t length = le32(input, at), type = le32(input, at + 4);
        const std::size_t data = at + 8;
        if (length > input.size() - data) return Error::NotGltf;
        const core::ByteSpan chunk = input.subspan(data, static_cast<std::size_t>(length));
        if (type == chunk_json) container.text = core::asText(chunk), have_json = true;
        if (type == chunk_bin) container.binary = chunk;
        const std::uint64_t next = data + (length + 3) / 4 * 4;
        if (next >= input.size()) break;
        at = static_cast<std::size_t>(next);
    }
    if (!have_json) container.text = {};
    return container;
}

Result<void> buildShpModelFromGltf(const ToolContext& ctx, std::string_view input_path, core::ByteSpan input,
                                   std::string_view out_path, const ModelBuildOptions& options, float scale) {
    OBR_TRY(const GltfContainer container, openGltfContainer(input));
    Json root;
    try {
        root = Json::parse(container.text.begin(), container.text.end(), nullptr, false);
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    if (root.is_discarded() || !root.is_object()) return Error::NotGltf;
    const Json* asset = getJsonMember(root, "asset");
    if (!asset || !asset->is_object()) return Error::NotGltf;
    OBR_TRY_VOID(checkRequiredExtensions(root));

    NearbyFiles files{std::string(pathFolder(input_path))};
    GltfImport import;
    import.view.root = &root;
    import.view.loader = {&files, loadNearby, &files.budget};
    import.scale = scale;
    OBR_TRY_VOID(loadBuffers(import.view, container.binary));
    OBR_TRY(const std::vector<ImportedMaterial> materials, readMaterials(import.view));
    const std::string_view stem = nameStem(pathBaseName(out_path));
    ModelBuildOptions build = options;
    for (std::size_t i = 0; i < materials.size(); ++i) {
        import.stems.push_back(numberedName(stem, i));
        build.two_sided = build.two_sided || materials[i].double_sided;
    }
    OBR_TRY_VOID(readScene(import));
    OBR_TRY(const formats::ShpModel model, buildShpModel(import.source, build));
    OBR_TRY_VOID(checkMaterialPictureSizes(materials));
    OBR_TRY_VOID(writeShpFile(model, out_path, ctx));

    const std::string folder(pathFolder(out_path));
    OBR_TRY_VOID(core::createFolders(folder));
    for (std::size_t i = 0; i < materials.size(); ++i) {
        OBR_TRY_VOID(writeMaterialPictures(ctx, folder, materials[i], import.stems[i]));
    }
    return {};
}

}  // namespace tool
