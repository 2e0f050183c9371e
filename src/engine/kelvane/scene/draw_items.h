// Draw item collection and ordering: what each reference of the draw list shows in a view. Model
// nodes go through geometry emission to the drawing operations; sprite lists and sky tiles are
// culled and projected here. Opaque work is drawn at once by the operations, see-through work
// comes back as items that are sorted far to near and drawn after the layer.
#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "core/allocator.h"
#include "core/result.h"
#include "engine/kelvane/scene/frame_draw_list.h"
#include "engine/kelvane/scene/grow_list.h"
#include "engine/kelvane/scene/mesh_emit.h"
#include "engine/kelvane/scene/scene_view.h"

namespace engine {

enum class ItemKind : std::uint8_t { polygon = 0, sprite = 1, streaks = 2 };

struct DrawItem {
    const void* source = nullptr;  // the MaterialRun, the sprite's picture block or the tile's material
    const void* list = nullptr;    // the PreparedMesh or the IndexedList
    std::uint32_t index = 0;       // the run's number, or the sprite's entry
    KeptPolygon polygon;
    ItemKind kind = ItemKind::polygon;
    std::uint32_t key = 0;  // depth; the greatest is drawn first
};

// A pass's item list with the allocator it grows through (the frame's).
struct ItemList {
    core::Allocator* allocator = nullptr;
    GrowList<DrawItem> items;
};

struct ProjectedSprite {
    std::uint32_t sprite = 0;
    float z = 0;
    float inverse_z = 0;  // after the depth bias
    float rect[4] = {};   // x0, y0, x1, y1 in slope units
};

struct Streak {
    std::uint32_t star = 0;
    float start[2] = {};  // where the star is this frame
    float end[2] = {};    // toward where it was
    float brightness = 0;
};

struct IndexedList {
    const void* source = nullptr;  // the SpriteList or the SkyTile
    const ProjectedSprite* sprites = nullptr;
    const Streak* streaks = nullptr;
    std::uint64_t count = 0;
};

struct ShadowFrame;

// The ten operations a frame is drawn through. Shadow boxes and reflection faces may be absent.
class DrawingOperations {
public:
    virtual ~DrawingOperations() = default;
    virtual Result<void> beginView(SceneView& view) = 0;
    virtual Result<void> setSceneLights(SceneLight* lights, std::uint64_t count) = 0;
    virtual bool hasShadowBoxes() const { return false; }
    virtual Result<void> forwardShadowBoxes(const ShadowFrame&) { return {}; }
    virtual Result<void> drawMeshNode(PreparedMesh& mesh, std::uint8_t layer, ItemList& items) = 0;
    virtual Result<void> queueIndexedItems(const IndexedList& list, std::uint8_t layer, ItemList& items) = 0;
    virtual Result<void> queueItem(const IndexedList& list, std::uint8_t layer, ItemList& items) = 0;
    virtual Result<void> forwardDrawBehind() = 0;
    virtual Result<void> drawItems(const DrawItem* items, std::uint64_t count, std::uint8_t layer) = 0;
    virtual Result<void> forwardEndFrame() = 0;
    virtual bool hasReflectionFaces() const { return false; }
    virtual std::optional<std::uint32_t> forwardReflectionFace(std::optional<std::uint8_t>) { return std::nullopt; }
};

Result<void> appendDrawItem(ItemList& items, const DrawItem& item);

// Hands what one reference shows in the view to the operations.
Result<void> collectDrawItems(core::Allocator& frame, const SceneView& view, const DrawRef& ref,
                              std::span<const SceneLight> lights, VertexBudget& budget, DrawingOperations& ops,
                              std::uint8_t layer, ItemList& items);

// Moves the ends of a segment that lie outside the rectangle onto it; false when none of it is in.
bool clipSegment(const float rect[4], float p[2], float q[2]);

// Greatest key first; equal keys keep their order.
void sortDrawItems(DrawItem* items, std::uint64_t count);

// A depth rounded half to even into 0..4294967295; a negative one is 0.
std::uint32_t depthKey(double depth);

}  // namespace engine
