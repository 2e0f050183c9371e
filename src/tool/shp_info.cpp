// shp info: a model's header, sizes and parts as plain text.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "formats/shp.h"
#include "tool/context.h"
#include "tool/float_text.h"
#include "tool/shp_tools.h"

namespace tool {
namespace {

using formats::ModelPart;

std::string whole(float v) { return roundedFloat(v, 0); }

std::string_view attachmentKindName(std::uint32_t kind) {
    static constexpr std::array<std::string_view, 10> names = {"missile", "gun", "engine glow", "gun muzzle", "light",
                                                               "pod", "eject point", "case ejector", "launch point", "dock point"};
    return kind < names.size() ? names[kind] : "kind";
}

void printBounds(const formats::ShpModel& model, OutputWriter& out) {
    std::array<float, 3> low{}, high{};
    bool any = false;
    for (const ModelPart& part : model.parts) {
        if (part.lods.empty()) continue;
        const formats::ShpVec3 offset = part.record.position();
        for (const formats::ShpVertex& vertex : part.lods[0].vertices) {
            const formats::ShpVec3 p = vertex.position();
            const std::array<float, 3> at = {p.x + offset.x, p.y + offset.y, p.z + offset.z};
            for (std::size_t i = 0; i < 3; ++i) {
                low[i] = any ? std::min(low[i], at[i]) : at[i];
                high[i] = any ? std::max(high[i], at[i]) : at[i];
            }
            any = true;
        }
    }
    if (!any) return;
    out.print("bounds:   ({},{},{}) to ({},{},{}), {} x {} x {}\n", whole(low[0]), whole(low[1]), whole(low[2]), whole(high[0]),
              whole(high[1]), whole(high[2]), whole(high[0] - low[0]), whole(high[1] - low[1]), whole(high[2] - low[2]));
}

void printAttachment(const formats::ShpAttachment& a, OutputWriter& out) {
    const std::uint32_t kind = a.kind();
    out.print("          {} {} at ({},{},{})", attachmentKindName(kind), kind, whole(a.f32(4)), whole(a.f32(8)), whole(a.f32(12)));
    if (kind == static_cast<std::uint32_t>(formats::AttachmentKind::engine_glow)) {
        out.print("  id {} size ({},{},{})", a.i32(52), whole(a.f32(72)), whole(a.f32(76)), whole(a.f32(80)));
    } else if (kind == static_cast<std::uint32_t>(formats::AttachmentKind::light)) {
        out.print("  id {} brightness {} range {} size ({},{})", a.i32(52), roundedFloat(a.f32(120), 2), whole(a.f32(116)),
                  roundedFloat(a.f32(72), 1), roundedFloat(a.f32(76), 1));
        if (a.i32(84) != 0 || a.i32(88) != 0) out.print("  blinks {} on, {} off, from {}", a.i32(84), a.i32(88), a.i32(92));
    }
    out.put("\n");
}

void printPart(std::size_t index, const ModelPart& part, OutputWriter& out) {
    const formats::ShpPartRecord& r = part.record;
    out.print("[{:>3}] {:<34} type {:>2}  parent {:>+3}  link {}", index, r.name(), r.partClass(), r.parent(), r.u32(212));
    if (r.turretKind() != 0) {
        out.print("  turret kind {} slot {} yaw [{},{}] pitch [{},{}]", r.turretKind(), r.turretSlot(), whole(r.f32(216)),
                  whole(r.f32(228)), whole(r.f32(220)), whole(r.f32(232)));
    }
    out.put("\n");
    for (std::size_t l = 0; l < part.lods.size(); ++l) {
        const formats::ModelLod& lod = part.lods[l];
        out.print("        lod {}: {:>5} vertices {:>5} faces {:>3} materials", l, lod.vertices.size(), lod.faces.size(),
                  lod.materials.size());
        if (lod.distance != 0 || std::isnan(lod.distance)) out.print("  beyond {}", whole(lod.distance));
        out.put("\n");
    }
    if (!part.tree_nodes.empty() || !part.attachments.empty() || !part.animation_clips.empty() || !part.point_lists.empty() ||
        !part.trigger_polygons.empty()) {
        out.print("        {} nodes, {} attachments, {} clips, {} point lists, {} triggers\n", part.tree_nodes.size(),
                  part.attachments.size(), part.animation_clips.size(), part.point_lists.size(), part.trigger_polygons.size());
    }
    for (const formats::PointList& list : part.point_lists) out.print("          points kind {}: {}\n", list.kind, list.points.size());
    for (const formats::ShpTriggerPolygon& t : part.trigger_polygons) {
        if (t.index(3) < 0) {
            out.print("          trigger triangle on vertices {} {} {}\n", t.index(0), t.index(1), t.index(2));
        } else {
            out.print("          trigger quad on vertices {} {} {} {}\n", t.index(0), t.index(1), t.index(2), t.index(3));
        }
    }
    for (const formats::AnimationClip& clip : part.animation_clips) {
        out.print("          clip '{}' length {} mode {}, {} keyframes, {} events\n", clip.clip.name(), clip.clip.i32(0),
                  static_cast<std::int16_t>(clip.clip.mode()), clip.keyframes.size(), clip.events.size());
    }
    for (const formats::ShpAttachment& a : part.attachments) printAttachment(a, out);
}

}  // namespace

Result<void> printShpInfo(const formats::ShpModel& model, OutputWriter& out) {
    std::uint64_t vertices = 0, faces = 0;
    for (const ModelPart& part : model.parts) {
        for (const formats::ModelLod& lod : part.lods) {
            vertices += lod.vertices.size();
            faces += lod.faces.size();
        }
    }
    const std::uint32_t flags = model.header.flags();
    out.print("version:  {}\n", model.header.version());
    out.print("flags:    components={} cloak={}\n", (flags & 1) != 0, (flags & 2) != 0);
    out.print("parts:    {}\n", model.parts.size());
    out.print("vertices: {}\n", vertices);
    out.print("faces:    {}\n", faces);
    out.print("arcs:     {}\n", model.firing_arcs.size());
    printBounds(model, out);
    out.put("\n");
    for (std::size_t i = 0; i < model.parts.size(); ++i) {
        OBR_TRY_VOID(out.status());
        printPart(i, model.parts[i], out);
    }
    std::vector<std::string_view> names;
    std::unordered_set<std::string_view> seen;
    for (const ModelPart& part : model.parts) {
        for (const formats::ModelLod& lod : part.lods) {
            for (const formats::ShpMaterial& m : lod.materials) {
                const std::string_view name = m.textureName();
                if (!name.empty() && seen.insert(name).second) names.push_back(name);
            }
        }
    }
    if (!names.empty()) {
        out.print("\ntextures ({}):", names.size());
        for (const std::string_view name : names) out.print(" {}", name);
        out.put("\n");
    }
    return out.status();
}

}  // namespace tool
