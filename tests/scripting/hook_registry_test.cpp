#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>
#include <vector>

#include "scripting/hook_registry.h"
#include "scripting/script_instance.h"

using namespace scripting;

namespace {

// A registry with its own gate bytes whose references are counted instead of released in a
// Luau state.
struct RegistryFixture {
    HookRegistry registry;
    std::array<std::uint8_t, 32> gate{};
    std::map<int, int> releases;
    int next_ref = 1;

    RegistryFixture() {
        registry.gate_enabled = gate.data();
        registry.release = {this, [](void* context, int ref) { ++static_cast<RegistryFixture*>(context)->releases[ref]; }};
    }

    // Adds a handler as hooks.add does: the id is used up only on success.
    std::uint32_t add(Hook hook, ScriptInstance& instance, bool with_filter_function = false) {
        HookHandler handler;
        handler.instance = &instance;
        handler.function = next_ref++;
        if (with_filter_function) handler.filter_function = {next_ref++, true};
        handler.id = registry.next_handle_id;
        EXPECT_TRUE(attachHookHandler(registry, hook, handler));
        return registry.next_handle_id++;
    }

    bool gateBit(Hook hook) const { return gate[hook / 8] >> (hook % 8) & 1; }

    std::vector<std::uint32_t> ids(Hook hook) const {
        std::vector<std::uint32_t> out;
        for (const HookHandler& handler : registry.lists[hook]) out.push_back(handler.id);
        return out;
    }
};

ScriptInstance instanceOf(std::uint16_t mod_index) {
    ScriptInstance instance;
    instance.mod_index = mod_index;
    return instance;
}

}  // namespace

TEST(HookRegistry, LaterModsComeFirstAndEachModInTheOrderAdded) {
    RegistryFixture f;
    ScriptInstance mod2 = instanceOf(2), mod5 = instanceOf(5);
    const std::uint32_t a = f.add(0, mod2);
    const std::uint32_t b = f.add(0, mod5);
    const std::uint32_t c = f.add(0, mod5);
    const std::uint32_t d = f.add(0, mod5);
    EXPECT_EQ(f.ids(0), (std::vector<std::uint32_t>{b, c, d, a}));
}

TEST(HookRegistry, AdditionsDuringADispatchWaitForTheOutermostEnd) {
    RegistryFixture f;
    ScriptInstance mod = instanceOf(1);
    f.add(5, mod);
    beginHookDispatch(f.registry);
    beginHookDispatch(f.registry);
    const std::uint32_t added = f.add(7, mod);
    EXPECT_TRUE(f.registry.lists[7].empty());
    EXPECT_FALSE(f.gateBit(7));
    endHookDispatch(f.registry);
    EXPECT_FALSE(f.gateBit(7));
    endHookDispatch(f.registry);
    EXPECT_EQ(f.ids(7), std::vector<std::uint32_t>{added});
    EXPECT_TRUE(f.gateBit(7));
}

TEST(HookRegistry, AHandlerAddedAndRemovedInOneDispatchIsNeverInserted) {
    RegistryFixture f;
    ScriptInstance mod = instanceOf(1);
    beginHookDispatch(f.registry);
    const std::uint32_t id = f.add(3, mod, true);
    EXPECT_TRUE(removeHookHandler(f.registry, 3, id));
    EXPECT_FALSE(removeHookHandler(f.registry, 3, id));
    EXPECT_TRUE(f.releases.empty());
    endHookDispatch(f.registry);
    EXPECT_TRUE(f.registry.lists[3].empty());
    EXPECT_FALSE(f.gateBit(3));
    EXPECT_EQ(f.releases, (std::map<int, int>{{1, 1}, {2, 1}}));
}

TEST(HookRegistry, GateBitsFollowTheListsUnlessAlwaysOn) {
    RegistryFixture f;
    ScriptInstance mod = instanceOf(0);
    setAlwaysOnHook(f.registry, 163);
    EXPECT_TRUE(f.gateBit(163));
    const std::uint32_t on_removed = f.add(163, mod);
    const std::uint32_t on_damage = f.add(0, mod);
    EXPECT_TRUE(f.gateBit(0));

    beginHookDispatch(f.registry);
    EXPECT_TRUE(removeHookHandler(f.registry, 0, on_damage));
    EXPECT_TRUE(f.gateBit(0));
    endHookDispatch(f.registry);
    EXPECT_FALSE(f.gateBit(0));

    EXPECT_TRUE(removeHookHandler(f.registry, 163, on_removed));
    EXPECT_TRUE(f.gateBit(163));
    EXPECT_FALSE(removeHookHandler(f.registry, 163, on_removed));
}

TEST(HookRegistry, RemovalInADispatchKeepsTheListsLength) {
    RegistryFixture f;
    ScriptInstance a = instanceOf(0), b = instanceOf(0);
    f.add(9, a);
    f.add(9, b);
    f.add(9, a);
    beginHookDispatch(f.registry);
    dropInstanceHookHandlers(f.registry, a);
    EXPECT_EQ(f.registry.lists[9].size(), 3u);
    endHookDispatch(f.registry);
    EXPECT_EQ(f.registry.lists[9].size(), 1u);
    EXPECT_EQ(f.registry.lists[9][0].instance, &b);
}

// A dispatch walks each list by index while its handlers add, remove and drop at random, nested
// up to three deep; after each outermost end the registry must be back at its invariants and
// agree with a model of the handles the scripts hold.
namespace {

struct Live {
    Hook hook;
    const ScriptInstance* instance;
};

struct Walk {
    RegistryFixture& f;
    std::vector<ScriptInstance>& instances;
    std::mt19937& random;
    std::map<std::uint32_t, Live> live;  // handles whose remove would give true
    std::map<std::uint32_t, Hook> dead;  // handles whose remove gives false
    static constexpr Hook hooks_used = 6;

    Hook anyHook() { return Hook(random() % hooks_used); }

    void addOne() {
        ScriptInstance& instance = instances[random() % instances.size()];
        if (instance.stopped) return;
        const Hook hook = anyHook();
        live[f.add(hook, instance, random() % 2)] = {hook, &instance};
    }

    void removeOne() {
        if (live.empty() && dead.empty()) return;
        const bool pick_live = !live.empty() && (dead.empty() || random() % 3);
        if (pick_live) {
            auto it = std::next(live.begin(), std::ptrdiff_t(random() % live.size()));
            EXPECT_TRUE(removeHookHandler(f.registry, it->second.hook, it->first));
            dead[it->first] = it->second.hook;
            live.erase(it);
        } else {
            auto it = std::next(dead.begin(), std::ptrdiff_t(random() % dead.size()));
            EXPECT_FALSE(removeHookHandler(f.registry, it->second, it->first));
        }
    }

    void dropOne() {
        ScriptInstance& instance = instances[random() % instances.size()];
        dropInstanceHookHandlers(f.registry, instance);
        instance.stopped = 1;
        std::erase_if(live, [&](const auto& entry) {
            if (entry.second.instance != &instance) return false;
            dead[entry.first] = entry.second.hook;
            return true;
        });
    }

    void dispatch(Hook hook, int depth) {
        beginHookDispatch(f.registry);
        const std::size_t length = f.registry.lists[hook].size();
        for (std::size_t i = 0; i < length; ++i) {
            ASSERT_EQ(f.registry.lists[hook].size(), length);
            if (f.registry.lists[hook][i].removed) continue;
            const int actions = int(random() % 4);
            for (int a = 0; a < actions; ++a) {
                switch (random() % 5) {
                case 0: case 1: addOne(); break;
                case 2: removeOne(); break;
                case 3: if (random() % 4 == 0) dropOne(); break;
                case 4: if (depth < 3) dispatch(anyHook(), depth + 1); break;
                }
            }
        }
        endHookDispatch(f.registry);
    }

    void checkInvariants() {
        const HookRegistry& registry = f.registry;
        EXPECT_TRUE(registry.pending.empty());
        EXPECT_EQ(registry.changed, 0);
        std::map<std::uint32_t, Hook> in_lists;
        for (std::size_t n = 0; n < hook_count; ++n) {
            const auto& list = registry.lists[n];
            for (std::size_t i = 0; i < list.size(); ++i) {
                EXPECT_EQ(list[i].removed, 0);
                in_lists[list[i].id] = Hook(n);
                if (i == 0) continue;
                const std::uint16_t before = list[i - 1].instance->mod_index, here = list[i].instance->mod_index;
                EXPECT_GE(before, here);
                if (before == here) {
                    EXPECT_LT(list[i - 1].id, list[i].id);
                }
            }
            const bool always = registry.always_on[n / 64] >> (n % 64) & 1;
            EXPECT_EQ(f.gateBit(Hook(n)), !list.empty() || always) << n;
        }
        std::map<std::uint32_t, Hook> expected;
        for (const auto& [id, entry] : live) expected[id] = entry.hook;
        EXPECT_EQ(in_lists, expected);
        for (const auto& [ref, count] : f.releases) EXPECT_EQ(count, 1) << ref;
    }
};

}  // namespace

TEST(HookRegistry, NestedDispatchesWithRandomChangesKeepTheInvariants) {
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        RegistryFixture f;
        setAlwaysOnHook(f.registry, 4);
        std::mt19937 random(seed);
        std::vector<ScriptInstance> instances;
        for (std::uint16_t i = 0; i < 8; ++i) instances.push_back(instanceOf(i % 4));
        Walk walk{f, instances, random, {}, {}};
        for (int i = 0; i < 12; ++i) walk.addOne();
        for (int round = 0; round < 30 && !testing::Test::HasFailure(); ++round) {
            walk.dispatch(walk.anyHook(), 1);
            walk.checkInvariants();
            if (round % 10 == 9) {
                for (ScriptInstance& instance : instances) instance.stopped = 0;
                for (int i = 0; i < 6; ++i) walk.addOne();
            }
        }
        freeHookRegistry(f.registry);
        EXPECT_EQ(int(f.releases.size()), f.next_ref - 1);
        for (const auto& [ref, count] : f.releases) EXPECT_EQ(count, 1) << ref;
    }
}
