// A test world that creates, damages and frees objects: a World on a counting allocator, shared
// ship tables, one ship model that the loader hands out for every type, and a hook gate whose
// dispatcher records each call and can run its continuation.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "support/counting_allocator.h"
#include "engine/game/gameobj/free_world.h"
#include "engine/game/gameobj/hook_gate.h"
#include "engine/game/gameobj/objects.h"
#include "engine/game/gameobj/sim_context.h"
#include "engine/game/gameobj/world.h"
#include "model_fixture.h"

namespace object_world {

using namespace engine;

// An attachment with its gun number (muzzles) or its four variant missile types (hardpoints).
inline formats::ShpAttachment muzzle(std::uint32_t gun_type, float x, float y = 0, float z = 0) {
    auto a = model_fixture::attachment(formats::AttachmentKind::gun_muzzle, 0, x, y, z);
    model_fixture::putU32(a, 100, gun_type);
    return a;
}
inline formats::ShpAttachment hardpoint(std::int16_t type) {
    auto a = model_fixture::attachment(formats::AttachmentKind::missile, 0);
    for (std::size_t v = 0; v < 4; ++v) model_fixture::putU32(a, 56 + 4 * v, static_cast<std::uint16_t>(type));
    return a;
}

// Hands out one small model for any carried file name.
struct AnyModel final : SubModelLoader {
    const formats::ShpModel* model = nullptr;
    const ModelRenderData* data = nullptr;
    std::optional<LoadedModel> loadSubModel(std::string_view) override { return LoadedModel{model, data}; }
};

struct RecordedCall {
    std::uint16_t hook = 0;
    std::vector<std::uint8_t> arguments;  // the record's first byte (the smallest record is one byte)
};

struct TestWorld {
    test_support::CountingAllocator allocator;
    test_support::CountingAllocator render_allocator;
    World* world = allocateWorld(allocator);
    std::unique_ptr<ShipTables> tables = std::make_unique<ShipTables>();
    std::vector<model_fixture::PartSpec> specs{{"hull", -1, 0, 0, 0, 2}};
    formats::ShpModel model = model_fixture::makeModel(specs);
    std::unique_ptr<ModelRenderData> data;
    LoadedModel loaded;
    formats::ShpModel rack_model = model_fixture::makeModel({{"rack", -1, 0, 0, 0, 1}});
    std::unique_ptr<ModelRenderData> rack_data = model_fixture::makeRenderData({{"rack", -1, 0, 0, 0, 1}}, render_allocator);
    AnyModel any_model;
    TypeModelSource source;
    RandomState random{{1, 2, 3, 4}};
    SimContext context;
    HookGate gate;
    std::vector<RecordedCall> calls;
    std::function<void(HookCall&)> handler;  // runs inside the dispatch; none: the continuation runs

    TestWorld() {
        source.context = this;
        source.load = [](void* self, std::uint32_t) -> const LoadedModel* {
            auto& w = *static_cast<TestWorld*>(self);
            if (!w.data) w.data = model_fixture::makeRenderData(w.specs, w.render_allocator);
            w.loaded = {&w.model, w.data.get()};
            return &w.loaded;
        };
        any_model.model = &rack_model;
        any_model.data = rack_data.get();
        context.world = world;
        gate.listener_context = this;
        gate.dispatch_hook = [](void* self, HookCall& call) {
            auto& w = *static_cast<TestWorld*>(self);
            RecordedCall recorded{call.hook, {}};
            const auto* bytes = static_cast<const std::uint8_t*>(call.arguments);
            if (bytes) recorded.arguments.assign(bytes, bytes + 1);
            w.calls.push_back(recorded);
            if (w.handler)
                w.handler(call);
            else
                runHookContinuation(call);
        };
    }
    ~TestWorld() { freeGameWorld(world); }
    TestWorld(const TestWorld&) = delete;
    TestWorld& operator=(const TestWorld&) = delete;

    void enableHook(std::uint16_t hook) {
        world->hook_gate = &gate;
        gate.enabled[hook / 8] |= static_cast<std::uint8_t>(1u << (hook % 8));
    }
    Result<std::uint16_t> create(std::uint32_t type, SlotRequest request = {}) {
        return createObject(*world, *tables, source, request, type, 0, vec3(0, 0, 0), random);
    }
};

}  // namespace object_world
