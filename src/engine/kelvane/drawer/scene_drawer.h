// The scene's drawing operations over the frame presenter: lights ordered and handed over, the
// backdrop, sprites, star streaks and mesh nodes turned into screen vertices the way the game's
// engine fed Direct3D 7, opaque work drawn at once and see-through work queued to be drawn back
// to front. The game, the movie player, the loading screen and the menus each make one.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/allocator.h"
#include "engine/draw2d/canvas.h"
#include "engine/kelvane/scene/draw_items.h"

namespace engine {

class SceneDrawer final : public DrawingOperations {
public:
    SceneDrawer(core::Allocator& allocator, FramePresenter& presenter) : allocator_(allocator), presenter_(presenter) {}
    ~SceneDrawer() override;

    // The built-in textures a material names by number (its value AND 7).
    std::array<const DrawTexture*, 8> builtin_textures{};

    Result<void> beginView(SceneView& view) override;
    Result<void> setSceneLights(SceneLight* lights, std::uint64_t count) override;
    bool hasShadowBoxes() const override { return true; }
    Result<void> forwardShadowBoxes(const ShadowFrame& shadows) override;
    Result<void> drawMeshNode(PreparedMesh& mesh, std::uint8_t layer, ItemList& items) override;
    Result<void> queueIndexedItems(const IndexedList& list, std::uint8_t layer, ItemList& items) override;
    Result<void> queueItem(const IndexedList& list, std::uint8_t layer, ItemList& items) override;
    Result<void> forwardDrawBehind() override;
    Result<void> drawItems(const DrawItem* items, std::uint64_t count, std::uint8_t layer) override;
    Result<void> forwardEndFrame() override;
    bool hasReflectionFaces() const override { return presenter_.hasReflectionFaces(); }
    std::optional<std::uint32_t> forwardReflectionFace(std::optional<std::uint8_t> face) override;

    // Pieces of the mesh drawing, public for their tests.
    Result<void> drawRun(const PreparedMesh& mesh, const KeptPolygon* kept, std::uint64_t count, std::uint32_t run,
                         std::uint8_t pass, std::uint8_t layer);
    Result<void> clipPolygon(const PreparedMesh& mesh, KeptPolygon polygon, const MaterialRun& material, std::uint8_t pass,
                             const DrawState& state);

private:
    DrawState materialState(const MaterialRun& material, std::uint8_t pass, std::uint8_t layer) const;
    DrawState polygonState(const PreparedMesh& mesh, const MaterialRun& material, std::uint8_t pass, std::uint8_t layer) const;
    ScreenVertex batchedCorner(const PreparedMesh& mesh, const MaterialRun& material, std::uint8_t pass, std::uint32_t k) const;
    Result<void> flushBatch(const PreparedMesh& mesh, const MaterialRun& material, std::uint8_t pass, const DrawState& state);
    Result<void> drawPolygonItem(const DrawItem& item, std::uint8_t pass, std::uint8_t layer);
    Result<void> drawSprite(const IndexedList& list, std::uint64_t entry, const MaterialRun& material, std::uint8_t pass,
                            std::uint8_t layer);
    Result<void> drawStreaks(const IndexedList& list, const MaterialRun& material, std::uint8_t pass, std::uint8_t layer);
    Result<void> appendPolygonItems(const PreparedMesh& mesh, std::uint32_t run, const KeptPolygon* kept, std::uint64_t count,
                                    ItemList& items);
    bool secondPass(const MaterialRun& material);
    void pickTriangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c);
    void objectState(DrawState& state, const NodeDrawRecord& node) const;

    core::Allocator& allocator_;
    FramePresenter& presenter_;
    SceneView* view_ = nullptr;
    // The batch's arrays only grow; the counts say how much of them the batch holds.
    std::vector<ScreenVertex> batch_;
    std::vector<std::uint16_t> batch_indices_;
    std::size_t batch_count_ = 0;
    std::size_t batch_index_count_ = 0;
    std::vector<ScreenVertex> clip_list_;
    std::vector<Light> lights_;
    // A run's vertices made once each, for its corners to copy: stamped by the run they serve.
    std::vector<ScreenVertex> run_vertices_;
    std::vector<std::uint32_t> run_stamps_;
    std::uint32_t run_stamp_ = 0;
};


}  // namespace engine
