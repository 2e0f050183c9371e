// shp check: a model's indices, axes and parents, the relation of each part's stored bounds to
// its geometry, and a rewrite compared with the file byte for byte.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "formats/shp.h"
#include "formats/shp_write.h"
#include "tool/context.h"
#include "tool/float_text.h"
#include "tool/listing.h"
#include "tool/shp_tools.h"

namespace tool {
namespace {

using formats::ModelPart;

constexpr std::uint64_t printed_problems = 10;

enum class BoundsClass { empty, model_space, oriented, permuted, other };
constexpr std::array<std::string_view, 5> bounds_class_names = {"empty", "model_space", "oriented", "permuted", "other"};

struct Problems {
    OutputWriter& out;
    std::uint64_t count = 0;

    template <typename... Args>
    void add(fmt::format_string<Args...> format, Args&&... args) {
        if (count++ < printed_problems) {
            out.put(fmt::format(format, std::forward<Args>(args)...));
            out.put("\n");
        }
    }
};

using Box = std::array<float, 6>;  // minimum x, y, z, maximum x, y, z

Box boxAround(const std::vector<formats::ShpVertex>& vertices, const ModelPart* rotated_by) {
    Box box{};
    bool first = true;
    for (const formats::ShpVertex& v : vertices) {
        std::array<float, 3> p = {v.f32(0), v.f32(4), v.f32(8)};
        if (rotated_by) {
            const std::array<float, 3> q = p;
            for (int row = 0; row < 3; ++row) {
                p[row] = rotated_by->record.baseFrame(row, 0) * q[0] + rotated_by->record.baseFrame(row, 1) * q[1] +
                         rotated_by->record.baseFrame(row, 2) * q[2];
            }
        }
        for (std::size_t i = 0; i < 3; ++i) {
            box[i] = first ? p[i] : std::min(box[i], p[i]);
            box[i + 3] = first ? p[i] : std::max(box[i + 3], p[i]);
        }
        first = false;
    }
    return box;
}

bool within(const Box& a, const Box& b, float tolerance) {
    for (std::size_t i = 0; i < 6; ++i) {
        if (!(std::fabs(a[i] - b[i]) <= tolerance)) return false;
    }
    return true;
}

std::array<float, 3> sortedExtents(const Box& box) {
    std::array<float, 3> e = {box[3] - box[0], box[4] - box[1], box[5] - box[2]};
    std::sort(e.begin(), e.end(), [](float a, float b) { return a > b; });
    return e;
}

BoundsClass classify(const ModelPart& part) {
    Box stored{};
    for (std::size_t i = 0; i < 6; ++i) stored[i] = part.record.f32(80 + 4 * i);
    const std::array<float, 3> extents = sortedExtents(stored);
    if (extents[0] == 0) return BoundsClass::empty;
    const Box plain = boxAround(part.lods[0].vertices, nullptr);
    if (within(plain, stored, 0.5f)) return BoundsClass::model_space;
    if (within(boxAround(part.lods[0].vertices, &part), stored, 0.5f)) return BoundsClass::oriented;
    const std::array<float, 3> vertex_extents = sortedExtents(plain);
    for (std::size_t i = 0; i < 3; ++i) {
        if (!(std::fabs(extents[i] - vertex_extents[i]) <= 1)) return BoundsClass::other;
    }
    return BoundsClass::permuted;
}

// Whether the record's 32-bit floats from `from` up to `to` (byte offsets) are all finite.
template <typename Record>
bool finiteFloats(const Record& record, std::size_t from, std::size_t to) {
    for (std::size_t at = from; at < to; at += 4) {
        if (!std::isfinite(record.f32(at))) return false;
    }
    return true;
}

// Numbers that are not finite, in the floats each record keeps: a part's placement, bounds, mass
// terms, pivot and frame; a level's distance; positions and normals; the corners' u and v, the
// face's normal and value; a node's axes, half sizes and centre.
void checkNumbers(std::size_t p, const ModelPart& part, Problems& problems) {
    if (!finiteFloats(part.record, 68, 148) || !finiteFloats(part.record, 152, 200)) {
        problems.add("  part {}: a number of its record is not finite", p);
    }
    for (std::size_t l = 0; l < part.lods.size(); ++l) {
        const formats::ModelLod& lod = part.lods[l];
        if (!std::isfinite(lod.distance)) problems.add("  part {} lod {}: its distance is not finite", p, l);
        for (std::size_t v = 0; v < lod.vertices.size(); ++v) {
            if (!finiteFloats(lod.vertices[v], 0, 24)) problems.add("  part {} lod {} vertex {}: a number is not finite", p, l, v);
        }
        for (std::size_t f = 0; f < lod.faces.size(); ++f) {
            if (!finiteFloats(lod.faces[f], 24, 64)) problems.add("  part {} lod {} face {}: a number is not finite", p, l, f);
        }
    }
    for (std::size_t n = 0; n < part.tree_nodes.size(); ++n) {
        if (!finiteFloats(part.tree_nodes[n], 4, 64)) problems.add("  part {} node {}: a number is not finite", p, n);
    }
}

void checkPart(std::size_t p, const ModelPart& part, std::size_t part_count, Problems& problems) {
    checkNumbers(p, part, problems);
    const std::int32_t parent = part.record.parent();
    if (parent != -1) {
        if (parent < 0 || static_cast<std::uint64_t>(parent) >= part_count) problems.add("  part {}: parent {} out of range", p, parent);
        else if (static_cast<std::uint64_t>(parent) == p) problems.add("  part {}: is its own parent", p);
    }
    for (std::size_t l = 0; l < part.lods.size(); ++l) {
        const formats::ModelLod& lod = part.lods[l];
        for (std::size_t f = 0; f < lod.faces.size(); ++f) {
            const formats::ShpFace& face = lod.faces[f];
            for (int c = 0; c < 3; ++c) {
                if (face.corner(c) >= lod.vertices.size())
                    problems.add("  part {} lod {} face {}: vertex {} of {}", p, l, f, face.corner(c), lod.vertices.size());
            }
            if (face.material() >= lod.materials.size())
                problems.add("  part {} lod {} face {}: material {} of {}", p, l, f, face.material(), lod.materials.size());
        }
        if (l + 1 < part.lods.size() && !lod.vertices.empty()) {
            const std::size_t next = part.lods[l + 1].vertices.size();
            for (std::size_t v = 0; v < lod.vertices.size(); ++v) {
                const std::int32_t target = lod.vertices[v].geomorphTarget();
                if (target == -1) continue;
                if (target < 0 || static_cast<std::uint64_t>(target) >= next)
                    problems.add("  part {} lod {} vertex {}: geomorph target {} of {}", p, l, v, target, next);
            }
        }
    }
    const std::size_t lod0_faces = part.lods.empty() ? 0 : part.lods[0].faces.size();
    for (std::size_t n = 0; n < part.tree_nodes.size(); ++n) {
        const formats::ShpTreeNode& node = part.tree_nodes[n];
        for (int a = 0; a < 3; ++a) {
            const float x = node.axis(a, 0), y = node.axis(a, 1), z = node.axis(a, 2);
            const float length = std::sqrt(x * x + y * y + z * z);
            if (!(std::fabs(length - 1.0f) <= 0.001f)) problems.add("  part {} node {}: axis {} is {} long", p, n, a, roundedFloat(length, 4));
        }
        const std::vector<std::uint32_t>& faces = part.node_face_lists[n];
        if (faces.empty()) {
            for (int c = 0; c < 2; ++c) {
                const std::int32_t child = node.child(c);
                if (child < 0 || static_cast<std::uint64_t>(child) >= part.tree_nodes.size())
                    problems.add("  part {} node {}: child {} of {}", p, n, child, part.tree_nodes.size());
            }
        } else {
            for (const std::uint32_t face : faces) {
                if (face >= lod0_faces) problems.add("  part {} node {}: face {} of {}", p, n, face, lod0_faces);
            }
        }
    }
}

// Compares the rewrite with the file as it is written, keeping nothing: a kept record size
// applies to every record of its kind, so a small damaged file can stand for a rewrite of
// hundreds of megabytes.
class ComparingSink final : public formats::ShpSink {
public:
    explicit ComparingSink(core::ByteSpan file) : file_(file) {}

    Result<void> write(core::ByteSpan bytes) override {
        if (!differs_at_ && written_ < file_.size()) {
            const std::size_t n = std::min<std::size_t>(bytes.size(), file_.size() - written_);
            const auto at = std::mismatch(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n), file_.begin() + static_cast<std::ptrdiff_t>(written_));
            if (at.first != bytes.begin() + static_cast<std::ptrdiff_t>(n)) differs_at_ = written_ + static_cast<std::uint64_t>(at.first - bytes.begin());
        }
        written_ += bytes.size();
        return {};
    }

    // The first offset where the rewrite and the file differ, or where the shorter one ends.
    std::optional<std::uint64_t> difference() const {
        if (differs_at_) return differs_at_;
        if (written_ != file_.size()) return std::min<std::uint64_t>(written_, file_.size());
        return std::nullopt;
    }

private:
    core::ByteSpan file_;
    std::uint64_t written_ = 0;
    std::optional<std::uint64_t> differs_at_;
};

}  // namespace

void writeCheckTotals(OutputWriter& out, CountedNoun a, CountedNoun b, CountedNoun c) {
    out.print("ok: {}, {}, {}\n", countNoun(a.count, a.singular, a.plural), countNoun(b.count, b.singular, b.plural),
              countNoun(c.count, c.singular, c.plural));
}

void writeRewriteDifference(OutputWriter& out, std::uint64_t offset) {
    out.print("rewriting the model changes its bytes from offset {:08x}\n", offset);
}

Result<void> checkShpModel(core::ByteSpan file, OutputWriter& out) {
    OBR_TRY(const formats::ShpModel model, formats::readShpModel(file));
    Problems problems{out};
    std::array<std::uint64_t, bounds_class_names.size()> classes{};
    std::uint64_t vertices = 0, faces = 0;
    for (std::size_t p = 0; p < model.parts.size(); ++p) {
        const ModelPart& part = model.parts[p];
        checkPart(p, part, model.parts.size(), problems);
        for (const formats::ModelLod& lod : part.lods) {
            vertices += lod.vertices.size();
            faces += lod.faces.size();
        }
        if (!part.lods.empty() && !part.lods[0].vertices.empty()) ++classes[static_cast<std::size_t>(classify(part))];
    }
    if (problems.count != 0) {
        out.print("{}\n", countNoun(problems.count, "problem", "problems"));
        OBR_TRY_VOID(out.status());
        return Error::ModelInconsistent;
    }
    writeCheckTotals(out, {model.parts.size(), "part", "parts"}, {vertices, "vertex", "vertices"}, {faces, "face", "faces"});
    out.put("bounds:");
    for (std::size_t i = 0; i < classes.size(); ++i) {
        if (classes[i] != 0) out.print(" {} {}", classes[i], bounds_class_names[i]);
    }
    out.put("\n");
    ComparingSink sink(file);
    OBR_TRY_VOID(formats::writeShpModel(model, sink));
    const std::optional<std::uint64_t> differs_at = sink.difference();
    if (!differs_at) {
        out.put("rewritten byte for byte\n");
        return out.status();
    }
    writeRewriteDifference(out, *differs_at);
    OBR_TRY_VOID(out.status());
    return Error::Differs;
}

}  // namespace tool
