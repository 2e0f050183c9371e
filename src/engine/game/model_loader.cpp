#include "engine/game/model_loader.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "formats/mod_source.h"

namespace engine {

namespace {

constexpr std::size_t largest_mesh_vertices = 65536;  // vertex numbers are 16-bit

Vec3 fromShp(formats::ShpVec3 v) { return vec3(v.x, v.y, v.z); }

bool faceFits(const formats::ShpFace& face, std::size_t vertex_count) {
    for (int i = 0; i < 3; ++i)
        if (face.corner(i) >= vertex_count) return false;
    return true;
}

Result<Mesh> buildLodMesh(core::Allocator& allocator, const formats::ModelLod& lod) {
    // A level that 16-bit vertex numbers can't reach is refused rather than cut.
    if (lod.vertices.size() > largest_mesh_vertices) return core::Error::TooLarge;
    const std::size_t vertex_count = lod.vertices.size();
    std::uint64_t faces = 0, runs = 0, hidden = 0;
    std::uint32_t material = 0;
    for (const formats::ShpFace& face : lod.faces) {
        if (!faceFits(face, vertex_count)) continue;
        if (faces++ == 0 || material != face.material()) ++runs;
        material = face.material();
        hidden += face.flags() & 1;
    }
    OBR_TRY(Mesh mesh, initMesh(allocator, {faces, vertex_count, 3 * faces, runs}));
    if (hidden) {
        mesh.polygon_flags.items = core::allocateArray<std::uint32_t>(allocator, faces);
        if (!mesh.polygon_flags.items) {
            deinitMesh(mesh, allocator);
            return core::Error::OutOfMemory;
        }
        mesh.polygon_flags.count = faces;
    }
    float largest = 0;
    for (std::size_t i = 0; i < vertex_count; ++i) {
        const Vec3 p = fromShp(lod.vertices[i].position());
        mesh.positions[i] = p;
        mesh.normals[i] = fromShp(lod.vertices[i].normal());
        if (i == 0) mesh.bounds_min = mesh.bounds_max = p;
        mesh.bounds_min = vec3(std::min(mesh.bounds_min.x, p.x), std::min(mesh.bounds_min.y, p.y), std::min(mesh.bounds_min.z, p.z));
        mesh.bounds_max = vec3(std::max(mesh.bounds_max.x, p.x), std::max(mesh.bounds_max.y, p.y), std::max(mesh.bounds_max.z, p.z));
        largest = std::max(largest, dot(p, p));
    }
    mesh.radius = std::sqrt(largest);
    std::uint64_t polygon = 0, run = 0;
    for (const formats::ShpFace& face : lod.faces) {
        if (!faceFits(face, vertex_count)) continue;
        if (polygon != 0 && material != face.material()) ++run;
        material = face.material();
        ++mesh.material_runs[run].polygon_count;
        mesh.polygons[polygon] = {static_cast<std::uint32_t>(3 * polygon), 0, 0, 3};
        for (int c = 0; c < 3; ++c) mesh.indices[3 * polygon + static_cast<std::uint64_t>(c)] = static_cast<std::uint16_t>(face.corner(c));
        const Vec3 normal = fromShp(face.normal());
        mesh.face_planes[polygon] = {normal, dot(normal, mesh.positions[face.corner(0)])};
        if (hidden) mesh.polygon_flags[polygon] = face.flags() & 1;
        ++polygon;
    }
    return mesh;
}

}  // namespace

Result<std::unique_ptr<ModelRenderData>> buildModelRenderData(core::Allocator& allocator, const formats::ShpModel& model) {
    auto data = std::make_unique<ModelRenderData>();
    data->allocator = &allocator;
    data->parts.resize(model.parts.size());
    for (std::size_t p = 0; p < model.parts.size(); ++p) {
        PartRenderData& part = data->parts[p];
        part.has_buffers = 1;
        for (const formats::ModelLod& lod : model.parts[p].lods) {
            OBR_TRY(Mesh mesh, buildLodMesh(allocator, lod));
            part.meshes.push_back(mesh);
            part.lod_distances.push_back(lod.distance);
        }
    }
    return data;
}

namespace {

void putU32(formats::ShpAttachment& a, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) a.bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

void translateModNumbers(formats::ShpModel& model, std::string_view mod, const ModNumbers& numbers) {
    for (formats::ModelPart& part : model.parts)
        for (formats::ShpAttachment& a : part.attachments) {
            if (a.kind() == static_cast<std::uint32_t>(formats::AttachmentKind::missile) && numbers.missile) {
                if (auto type = numbers.missile(numbers.context, mod, a.slot())) putU32(a, 52, *type);
                for (std::size_t v = 0; v < 4; ++v) {
                    const std::uint32_t word = a.u32(56 + 4 * v);
                    if (auto type = numbers.missile(numbers.context, mod, word & 0xFFFF))
                        putU32(a, 56 + 4 * v, (word & 0xFFFF0000u) | (*type & 0xFFFF));
                }
            }
            if (a.kind() == static_cast<std::uint32_t>(formats::AttachmentKind::gun_muzzle) && numbers.gun)
                if (auto type = numbers.gun(numbers.context, mod, a.gunType())) putU32(a, 100, *type);
        }
}

Result<formats::LoadedShipModel> GameModelLoader::loadShipModel(const formats::GameFiles& files, std::string_view name,
                                                                formats::MeshOptions) {
    OBR_TRY(core::Bytes bytes, formats::readGameFile(files, name));
    OBR_TRY(formats::ShpModel model, formats::readShpModel(bytes));
    if (numbers_ && files.mods)
        if (const auto found = files.mods->findModFile(name); found && found->source < files.mods->sources().size())
            translateModNumbers(model, files.mods->sources()[found->source].name, *numbers_);
    OBR_TRY(std::unique_ptr<ModelRenderData> meshes, buildModelRenderData(*allocator_, model));
    return formats::LoadedShipModel{std::move(model), std::move(meshes)};
}

std::optional<LoadedModel> LibrarySubModels::loadSubModel(std::string_view file_name) {
    const formats::LibraryEntry entry = library_->mountLibraryModel(file_name);
    const auto* meshes = dynamic_cast<const ModelRenderData*>(entry.meshes);
    if (!entry.model || !meshes) return std::nullopt;
    return LoadedModel{entry.model, meshes};
}

}  // namespace engine
