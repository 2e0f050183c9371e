// shp obj: one level of detail of every part as Wavefront OBJ for modelling tools, righted to Y
// up unless the model's own axes are asked for. The file is written whole or not at all.
#include <algorithm>
#include <string>

#include "core/file_io.h"
#include "formats/shp.h"
#include "tool/context.h"
#include "tool/float_text.h"
#include "tool/listing.h"
#include "tool/shp_tools.h"

namespace tool {
namespace {

bool skippedFace(const formats::ShpFace& face) { return face.kind() == 1 || (face.u32(8) & 1) != 0; }

void appendNumbers(std::string& text, std::string_view key, float a, float b) {
    text += key;
    text += ' ';
    text += shortestFloat(a);
    text += ' ';
    text += shortestFloat(b);
}

}  // namespace

Result<void> exportShpObj(const formats::ShpModel& model, std::string_view out_path, std::uint32_t lod_number, bool model_space,
                          const ToolContext& ctx) {
    std::string text = "# Orvessa model, lod " + std::to_string(lod_number) + ", " + std::to_string(model.parts.size()) +
                       " parts, " + (model_space ? "model space (Y down, Z forward)" : "righted to Y up") + "\n";
    // A level that no part has would give a file of nothing but its header line.
    if (std::none_of(model.parts.begin(), model.parts.end(), [&](const formats::ModelPart& part) { return lod_number < part.lods.size(); })) {
        return Error::OutOfRange;
    }
    const float turn = model_space ? 1.0f : -1.0f;
    std::uint64_t vertex_base = 1, uv_base = 1, parts = 0, triangles = 0;
    for (const formats::ModelPart& part : model.parts) {
        if (lod_number >= part.lods.size() || part.lods[lod_number].vertices.empty()) continue;
        const formats::ModelLod& lod = part.lods[lod_number];
        const std::string_view name = part.record.name();
        text += "\no ";
        text += name.empty() ? std::string_view("part") : name;
        text += '\n';
        const formats::ShpVec3 offset = part.record.position();
        for (const formats::ShpVertex& v : lod.vertices) {
            const formats::ShpVec3 p = v.position();
            appendNumbers(text, "v", turn * (p.x + offset.x), turn * (p.y + offset.y));
            text += ' ' + shortestFloat(p.z + offset.z) + '\n';
        }
        for (const formats::ShpVertex& v : lod.vertices) {
            const formats::ShpVec3 n = v.normal();
            appendNumbers(text, "vn", turn * n.x, turn * n.y);
            text += ' ' + shortestFloat(n.z) + '\n';
        }
        for (const formats::ShpFace& face : lod.faces) {
            for (int c = 0; c < 3; ++c) {
                const float u = face.f32(24 + 4 * static_cast<std::size_t>(c)), v = face.f32(36 + 4 * static_cast<std::size_t>(c));
                appendNumbers(text, "vt", u, 1.0f - v);
                text += '\n';
            }
        }
        bool material_written = false;
        std::uint32_t last_material = 0;
        for (std::size_t f = 0; f < lod.faces.size(); ++f) {
            const formats::ShpFace& face = lod.faces[f];
            if (skippedFace(face)) continue;
            if (!material_written || face.material() != last_material) {
                std::string_view material = face.material() < lod.materials.size() ? lod.materials[face.material()].textureName() : "";
                if (material.empty()) material = "none";
                text += "usemtl ";
                text += material;
                text += '\n';
                material_written = true;
                last_material = face.material();
            }
            const int order[2][3] = {{0, 1, 2}, {0, 2, 1}};
            text += 'f';
            for (const int c : order[face.u32(72) == 3 ? 1 : 0]) {
                const std::string vertex = std::to_string(vertex_base + face.corner(c));
                text += ' ' + vertex + '/' + std::to_string(uv_base + 3 * f + static_cast<std::uint64_t>(c)) + '/' + vertex;
            }
            text += '\n';
            ++triangles;
        }
        vertex_base += lod.vertices.size();
        uv_base += 3 * lod.faces.size();
        ++parts;
    }
    OBR_TRY_VOID(core::writeFileAtomically(out_path, core::asBytes(text)));
    writeFileReport(ctx.out, out_path, {parts, "part", "parts"}, {triangles, "triangle", "triangles"});
    return ctx.out.status();
}

void writeFileReport(OutputWriter& out, std::string_view path, CountedNoun a, CountedNoun b) {
    out.print("wrote {}: {}, {}\n", path, countNoun(a.count, a.singular, a.plural), countNoun(b.count, b.singular, b.plural));
}

}  // namespace tool
