// The model builder: what each named object of a scene becomes (body, cockpit, attachment or jump
// point), the parts built from them and the model's header.
#include <algorithm>
#include <cmath>
#include <optional>

#include "core/number_text.h"
#include "formats/names.h"
#include "tool/model_builder.h"
#include "tool/model_records.h"

namespace tool {
namespace {

enum class ObjectClass : std::uint8_t { body, cockpit, attachment, jump_trail, jump_light };

struct NamedClass {
    std::string_view word;
    ObjectClass object_class;
    formats::AttachmentKind kind;
};

constexpr NamedClass named_classes[] = {
    {"cockpit", ObjectClass::cockpit, {}},
    {"gun_muzzle", ObjectClass::attachment, formats::AttachmentKind::gun_muzzle},
    {"missile", ObjectClass::attachment, formats::AttachmentKind::missile},
    {"engine_glow", ObjectClass::attachment, formats::AttachmentKind::engine_glow},
    {"light", ObjectClass::attachment, formats::AttachmentKind::light},
    {"eject_point", ObjectClass::attachment, formats::AttachmentKind::eject_point},
    {"launch_point", ObjectClass::attachment, formats::AttachmentKind::launch_point},
    {"dock_point", ObjectClass::attachment, formats::AttachmentKind::dock_point},
    {"jump_trail", ObjectClass::jump_trail, {}},
    {"jump_light", ObjectClass::jump_light, {}},
};

struct ObjectName {
    ObjectClass object_class = ObjectClass::body;
    formats::AttachmentKind kind{};
    std::optional<std::uint32_t> number;
};

// A modelling tool's numbering after the first full stop is dropped; the number after a colon is
// an attachment's gun type, missile type or slot.
Result<ObjectName> readObjectName(std::string_view name) {
    name = name.substr(0, name.find('.'));
    ObjectName result;
    if (name.empty()) return result;
    const std::size_t colon = name.find(':');
    const std::string_view word = name.substr(0, colon);
    const std::string_view number = colon == std::string_view::npos ? std::string_view{} : name.substr(colon + 1);
    for (const NamedClass& c : named_classes) {
        if (!formats::equalsIgnoringAsciiCase(word, c.word)) continue;
        result.object_class = c.object_class;
        result.kind = c.kind;
        if (c.object_class == ObjectClass::attachment && !number.empty()) {
            const std::optional<std::uint64_t> value = core::parseUnsigned(number, 0xFFFFFFFFu);
            if (!value) return Error::BadAttachment;
            result.number = static_cast<std::uint32_t>(*value);
        }
        return result;
    }
    return result;
}

struct ObjectBox {
    Vec3 centre{}, half{};
};

ObjectBox objectBox(const ModelSource& source, const SourceObject& object) {
    if (object.faces.empty()) return {};
    Vec3 lo = toModelSpace(source.positions[object.faces[0].corners[0].position]), hi = lo;
    for (const SourceFace& face : object.faces) {
        for (const SourceCorner& corner : face.corners) {
            const Vec3 p = toModelSpace(source.positions[corner.position]);
            for (int i = 0; i < 3; ++i) lo[i] = std::min(lo[i], p[i]), hi[i] = std::max(hi[i], p[i]);
        }
    }
    ObjectBox box;
    for (int i = 0; i < 3; ++i) box.centre[i] = (lo[i] + hi[i]) / 2, box.half[i] = (hi[i] - lo[i]) / 2;
    return box;
}

formats::ShpAttachment attachmentRecord(const ObjectName& name, const ObjectBox& box) {
    using Kind = formats::AttachmentKind;
    formats::ShpAttachment a;
    putU32(a, 0, static_cast<std::uint32_t>(name.kind));
    putVec3(a, 4, box.centre);
    putVec3(a, 16, {1, 0, 0});
    if (name.kind == Kind::eject_point) {
        putVec3(a, 28, {0, 0, -1});
        putVec3(a, 40, {0, 1, 0});
    } else {
        putVec3(a, 28, {0, 1, 0});
        putVec3(a, 40, {0, 0, 1});
    }
    if (name.kind == Kind::gun_muzzle) {
        putU32(a, 100, name.number.value_or(1));
    } else {
        putU32(a, 52, name.number.value_or(0));
    }
    if (name.kind == Kind::missile) {
        for (std::size_t i = 0; i < 4; ++i) putU32(a, 56 + 4 * i, name.number.value_or(0));
    }
    putF32(a, 72, box.half[0]);
    putF32(a, 76, box.half[1]);
    putF32(a, 80, name.kind == Kind::engine_glow ? -box.half[2] : box.half[2]);
    if (name.kind == Kind::light) putF32(a, 120, 1.0f);
    return a;
}

formats::ShpPoint pointRecord(const Vec3& position) {
    formats::ShpPoint p;
    putVec3(p, 8, position);
    return p;
}

}  // namespace

Result<formats::ShpModel> buildShpModel(const ModelSource& source, const ModelBuildOptions& options) {
    if (source.objects.empty()) return Error::NoBody;
    // A number that is not finite would spread through the bounds, the mass terms and the tree.
    auto finite = [](const auto& list) {
        return std::all_of(list.begin(), list.end(), [](const auto& v) {
            return std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
        });
    };
    if (!finite(source.positions) || !finite(source.texcoords) || !finite(source.normals)) return Error::BadNumber;
    std::vector<SourceFace> body, cockpit;
    std::vector<formats::ShpAttachment> attachments, ejects;
    formats::PointList trail{{}, 7}, lights{{}, 8};
    bool trail_given = false;
    std::size_t faces = 0;
    for (const SourceObject& object : source.objects) faces += object.faces.size();
    body.reserve(faces);
    for (const SourceObject& object : source.objects) {
        OBR_TRY(const ObjectName name, readObjectName(object.name));
        switch (name.object_class) {
        case ObjectClass::body:
        case ObjectClass::cockpit: {
            if (object.point) break;
            std::vector<SourceFace>& faces = name.object_class == ObjectClass::body ? body : cockpit;
            faces.insert(faces.end(), object.faces.begin(), object.faces.end());
            break;
        }
        case ObjectClass::attachment: {
            const formats::ShpAttachment a = attachmentRecord(name, objectBox(source, object));
            (name.kind == formats::AttachmentKind::eject_point ? ejects : attachments).push_back(a);
            break;
        }
        case ObjectClass::jump_trail:
            trail_given = true;
            trail.points.push_back(pointRecord(objectBox(source, object).centre));
            break;
        case ObjectClass::jump_light: lights.points.push_back(pointRecord(objectBox(source, object).centre)); break;
        }
    }
    if (body.empty()) return Error::NoBody;
    if (body.size() > formats::shp_max_records || cockpit.size() > formats::shp_max_records) return Error::TooManyRecords;
    if (!trail_given) {
        for (const formats::ShpAttachment& a : attachments) {
            if (a.kind() == static_cast<std::uint32_t>(formats::AttachmentKind::engine_glow)) {
                trail.points.push_back(pointRecord({a.f32(4), a.f32(8), a.f32(12)}));
            }
        }
    }

    formats::ShpModel model;
    if (!cockpit.empty()) {
        model.parts.push_back(
            buildModelPart(source, "Cockpit", 2, cockpit, std::move(ejects), {}, options.density, options.two_sided));
    } else {
        attachments.insert(attachments.end(), ejects.begin(), ejects.end());
    }
    std::vector<formats::PointList> point_lists;
    if (!trail.points.empty()) point_lists.push_back(std::move(trail));
    if (!lights.points.empty()) point_lists.push_back(std::move(lights));
    model.parts.push_back(buildModelPart(source, "Body", 1, body, std::move(attachments), std::move(point_lists),
                                         options.density, options.two_sided));

    // Faces were checked before the build; the vertices of their corners and the tree's nodes,
    // at most three for each face, are known once it is done.
    for (const formats::ModelPart& part : model.parts) {
        if (part.lods[0].vertices.size() > formats::shp_max_records || part.tree_nodes.size() > formats::shp_max_records) {
            return Error::TooManyRecords;
        }
    }
    const formats::ShpPartRecord& first = model.parts[0].record;
    const formats::ShpVec3 lo = first.vec3(80), hi = first.vec3(92);
    putU32(model.header, 0, 107);
    putVec3(model.header, 8, {(lo.x + hi.x) / 2, lo.y + (hi.y - lo.y) / 4, (lo.z + hi.z) / 2});
    putU32(model.header, 20, options.cloak ? 2 : 0);
    for (std::uint16_t kind = 0; kind < formats::shp_known_kinds; ++kind) {
        if (kind != 5) model.record_sizes[kind] = static_cast<std::uint16_t>(formats::shpRecordSize(kind));
    }
    return model;
}

}  // namespace tool
