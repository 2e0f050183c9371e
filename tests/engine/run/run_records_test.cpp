#include "engine/run/run_records.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "engine/draw2d/power_ball.h"
#include "engine/run/flight_records.h"
#include "support/bounded_wait.h"
#include "support/counting_allocator.h"

namespace {

using engine::Slice;
using test_support::CountingAllocator;

// Counts each texture's release through its release hook, which deinitTexture runs once.
struct Released {
    int textures = 0;
};

void countTexture(void* context, std::uint32_t, engine::Texture&) { ++static_cast<Released*>(context)->textures; }

void load(engine::Texture& texture, Released& released) {
    texture.levels.push_back({std::vector<std::uint8_t>(4), 1, 1, engine::TextureFormat::rgba8});
    texture.registered = true;
    texture.release = countTexture;
    texture.release_context = &released;
}

template <typename T>
Slice<T> slice(CountingAllocator& allocator, std::uint64_t count) {
    Slice<T> s;
    EXPECT_TRUE(engine::allocateSlice(allocator, s, count));
    return s;
}

void fill(engine::PictureSet& set, CountingAllocator& allocator, Released& released, std::size_t loaded) {
    for (std::size_t i = 0; i < loaded; ++i) {
        load(set.slots[i * 7], released);
        set.loaded[i * 7] = true;
    }
    set.buffer = slice<std::uint8_t>(allocator, 32);
}

engine::PictureList pictureList(CountingAllocator& allocator, Released& released, std::size_t count) {
    engine::PictureList list;
    list.present = true;
    list.entries = slice<engine::PictureEntry>(allocator, count);
    for (engine::PictureEntry& entry : list.entries) {
        void* block = allocator.allocate(sizeof(engine::Texture), alignof(engine::Texture));
        entry.texture = new (block) engine::Texture;
        load(*entry.texture, released);
        entry.name = slice<char>(allocator, 12);
    }
    return list;
}

engine::PowerBall* powerBall(CountingAllocator& allocator) {
    formats::RgbPicture picture;
    picture.width = picture.height = 256;
    picture.pixels.assign(picture.byteCount(), 0x40);
    auto ball = engine::initPowerBall(allocator, picture);
    EXPECT_TRUE(ball);
    return ball ? *ball : nullptr;
}

Slice<engine::Mesh> meshes(CountingAllocator& allocator, std::uint64_t count) {
    Slice<engine::Mesh> list = slice<engine::Mesh>(allocator, count);
    for (engine::Mesh& mesh : list) {
        auto made = engine::initMesh(allocator, {1, 3, 3, 1});
        EXPECT_TRUE(made);
        if (made) mesh = *made;
    }
    return list;
}

// A glyph's or a shape's picture, counting its release.
struct CountedSlot : formats::SlotTexture {
    explicit CountedSlot(int& released) : released(released) {}
    ~CountedSlot() override { ++released; }
    int& released;
};

void loadSlots(std::span<formats::TextureSlot> slots, int& released) {
    for (formats::TextureSlot& slot : slots) slot.texture = std::make_unique<CountedSlot>(released);
}

formats::Font font(int& released, std::size_t glyphs) {
    formats::Font f;
    f.file.assign(64, 1);
    loadSlots(std::span(f.glyph_pictures).first(glyphs), released);
    return f;
}

engine::ScreenSprites sprites(int& released, std::size_t shapes) {
    engine::ScreenSprites s;
    s.set.emplace();
    s.set->file.assign(32, 2);
    s.shapes.pictures.resize(shapes);
    loadSlots(s.shapes.pictures, released);
    return s;
}

struct Calls {
    int finished = 0;
    int mission_scripts = 0;
    int game_scripts = 0;
    int cancelled = 0;
    int results_released = 0;
    int movies_closed = 0;
};
Calls* calls = nullptr;

TEST(RunRecords, EveryReleaseRunTwiceFreesEachBlockOnce) {
    CountingAllocator allocator;
    Released released;
    Calls counted;
    calls = &counted;

    engine::HudPictures hud;
    hud.shapes.pictures.resize(3);
    for (engine::PictureSet& set : hud.sets) fill(set, allocator, released, 3);
    hud.power_balls = {powerBall(allocator), powerBall(allocator)};

    engine::ConsoleSlots console;
    console.loaded = true;
    for (engine::PictureSet& set : console.sets) fill(set, allocator, released, 2);
    console.buffer = slice<std::uint8_t>(allocator, 64);

    engine::RunBuffers buffers;
    buffers.finish = [](void*, std::uint64_t argument) { calls->finished += static_cast<int>(argument); };
    buffers.finish_argument = 1;
    buffers.first_bytes = slice<std::uint8_t>(allocator, 5);
    buffers.second_bytes = slice<std::uint8_t>(allocator, 6);
    buffers.first_words = slice<std::uint32_t>(allocator, 29);
    buffers.third_bytes = slice<std::uint8_t>(allocator, 7);
    buffers.second_words = slice<std::uint32_t>(allocator, 41 * 21);
    buffers.sixth = slice<std::uint8_t>(allocator, 8);
    buffers.state = {1, 2, 3};

    engine::MeshListQueue queue;
    queue.lists = slice<Slice<engine::Mesh>>(allocator, 3);
    queue.lists[0] = meshes(allocator, 2);
    queue.lists[2] = meshes(allocator, 1);  // the middle list is empty

    engine::ScriptsRecord scripts;
    scripts.frame_state = reinterpret_cast<engine::ScriptsFrameState*>(&counted);
    scripts.game_scripts = reinterpret_cast<engine::GameScripts*>(&counted);
    scripts.mission_on = scripts.started = true;
    scripts.kept_state = slice<std::uint8_t>(allocator, 10);
    scripts.restart_state = slice<std::uint8_t>(allocator, 11);
    const engine::ScriptsEnd scripts_end{[](engine::ScriptsFrameState&) { ++calls->mission_scripts; },
                                         [](engine::GameScripts*) { ++calls->game_scripts; }};

    engine::ModsScreenState mods_screen;
    mods_screen.mod_list.emplace();
    mods_screen.pictures = pictureList(allocator, released, 3);
    mods_screen.selection = 2;
    for (engine::FetchHolder& holder : mods_screen.fetches) {
        holder.fetch = reinterpret_cast<engine::CatalogueFetch*>(&counted);
        holder.lists = slice<std::uint8_t>(allocator, 16);
    }
    mods_screen.shared = engine::makeSharedFetch(allocator);
    mods_screen.shared->contents = slice<std::uint8_t>(allocator, 100);
    mods_screen.buffers.push_back(slice<std::uint8_t>(allocator, 3));
    mods_screen.arenas[1].emplace();
    mods_screen.arenas[1]->blocks.push_back(slice<std::uint8_t>(allocator, 256));
    mods_screen.arenas[1]->blocks.push_back(slice<std::uint8_t>(allocator, 512));
    mods_screen.second_pictures = pictureList(allocator, released, 1);
    mods_screen.second_mod_list.emplace();
    const engine::CatalogueEnd catalogue{[](engine::CatalogueFetch&) { ++calls->cancelled; },
                                         [](engine::CatalogueFetch&) { ++calls->results_released; }};

    engine::FilmPicture film;
    load(film.frame, released);
    film.movie = reinterpret_cast<engine::Movie*>(&counted);
    const engine::CloseMovie close_movie = [](engine::Movie&) { ++calls->movies_closed; };

    int slots = 0;
    engine::InterfaceResources front_end;
    front_end.loaded = true;
    front_end.fonts = {font(slots, 3), font(slots, 1), font(slots, 2)};
    front_end.sprites = {sprites(slots, 2), sprites(slots, 1)};
    front_end.screen_sprites = sprites(slots, 4);
    load(front_end.background, released);
    front_end.background_loaded = true;

    engine::PauseMenu menu;
    menu.loaded = true;
    menu.fonts = {font(slots, 5), std::nullopt};  // the second couldn't be read
    menu.sprites[1] = sprites(slots, 3);

    EXPECT_GT(allocator.liveBlocks(), 0u);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        engine::releaseTextureSet(hud, allocator);
        engine::releaseTextureSlots(console, allocator);
        engine::releaseRunBuffers(buffers, allocator);
        engine::clearPointerLists(queue, allocator);
        engine::releaseScripts(scripts, scripts_end, allocator);
        engine::releaseModsState(mods_screen, catalogue, allocator);
        engine::releaseFilmPicture(film, close_movie);
        engine::deinitInterfaceResources(front_end);
        engine::deinitPauseMenu(menu);
        EXPECT_EQ(allocator.liveBlocks(), 0u);
        EXPECT_EQ(allocator.bad_frees, 0);
        EXPECT_EQ(released.textures, 3 * 3 + 2 * 2 + 3 + 1 + 1 + 1);
        EXPECT_EQ(slots, (3 + 1 + 2) + (2 + 1 + 4) + 5 + 3);
        EXPECT_EQ(counted.finished, 1);
        EXPECT_EQ(counted.mission_scripts, 1);
        EXPECT_EQ(counted.game_scripts, 1);
        EXPECT_EQ(counted.cancelled, 2);
        EXPECT_EQ(counted.results_released, 2);
        EXPECT_EQ(counted.movies_closed, 1);
    }
    EXPECT_TRUE(hud.shapes.pictures.empty());
    EXPECT_EQ(buffers.state, (std::array<std::uint8_t, 8>{}));
    EXPECT_FALSE(queue.queueing);
    EXPECT_FALSE(scripts.started);
    EXPECT_EQ(scripts.game_scripts, nullptr);
    EXPECT_FALSE(mods_screen.mod_list || mods_screen.second_mod_list || mods_screen.pictures.present);
    EXPECT_EQ(mods_screen.selection, -1);
    EXPECT_FALSE(mods_screen.arenas[1]);
    EXPECT_FALSE(front_end.loaded || front_end.background_loaded);
    for (const auto& f : front_end.fonts) EXPECT_FALSE(f);
    for (const engine::ScreenSprites* s : {&front_end.sprites[0], &front_end.sprites[1], &front_end.screen_sprites})
        EXPECT_FALSE(s->set || !s->shapes.pictures.empty());
    EXPECT_FALSE(menu.loaded || menu.fonts[0] || menu.sprites[1].set);
}

TEST(RunRecords, ReleasesPassOverWhatWasNeverMade) {
    CountingAllocator allocator;
    Released released;
    // A console record never loaded frees nothing, not even what a stray slot holds.
    engine::ConsoleSlots console;
    fill(console.sets[0], allocator, released, 1);
    engine::releaseTextureSlots(console, allocator);
    EXPECT_EQ(allocator.liveBlocks(), 1u);
    EXPECT_EQ(released.textures, 0);
    engine::releasePictureSet(console.sets[0], allocator);

    // An in-flight menu that never opened keeps what a stray slot holds.
    int slots = 0;
    engine::PauseMenu menu;
    menu.fonts[0] = font(slots, 1);
    engine::deinitPauseMenu(menu);
    EXPECT_EQ(slots, 0);
    EXPECT_TRUE(menu.fonts[0]);

    // Without a mission on, only the game's scripts end.
    Calls counted;
    calls = &counted;
    engine::ScriptsRecord scripts;
    scripts.frame_state = reinterpret_cast<engine::ScriptsFrameState*>(&counted);
    engine::releaseScripts(scripts, {[](engine::ScriptsFrameState&) { ++calls->mission_scripts; },
                                     [](engine::GameScripts*) { ++calls->game_scripts; }},
                           allocator);
    EXPECT_EQ(counted.mission_scripts, 0);
    EXPECT_EQ(counted.game_scripts, 0);

    // A picture list marked absent is left alone.
    Released listed;
    engine::PictureList list = pictureList(allocator, listed, 1);
    list.present = false;
    engine::releasePictureList(list, allocator);
    EXPECT_EQ(listed.textures, 0);
    list.present = true;
    engine::releasePictureList(list, allocator);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(RunRecords, TheSharedFetchRecordIsFreedByItsLastHolder) {
    CountingAllocator allocator;
    engine::ModsScreenState screen;
    screen.shared = engine::makeSharedFetch(allocator);
    screen.shared->contents = slice<std::uint8_t>(allocator, 40);
    engine::SharedFetch* shared = screen.shared;
    engine::holdSharedFetch(*shared);  // a fetch thread still running
    // The thread waits without a bound, since its wake-up by the release is what is checked; the
    // join's bound catches a lost one.
    std::thread fetch([shared] {
        shared->cancelled.wait(false);
        engine::dropSharedFetch(shared);
    });

    engine::releaseModsState(screen, {}, allocator);
    EXPECT_EQ(screen.shared, nullptr);
    test_support::joinWithin(fetch, "the fetch thread's wake-up by the release");
    EXPECT_EQ(allocator.liveBlocks(), 0u);
    EXPECT_EQ(allocator.bad_frees, 0);
}

// A HUD that has seen some values for pilot 7, long enough ago for their timers to have run.
std::unique_ptr<engine::HudLayer> seenHud() {
    auto hud = std::make_unique<engine::HudLayer>();
    hud->identity = 7;
    hud->seen[3] = 10;
    hud->timers.fill(2.0f);
    hud->highlight = 0.9f;
    hud->counters = {1, 1, 1, 1, 1};
    return hud;
}

engine::PlayerHudValues sameValues(const engine::HudLayer& hud) {
    engine::PlayerHudValues player;
    player.identity = hud.identity;
    player.watched = hud.seen;
    return player;
}

TEST(RunRecords, TheHudKeepsChangedValuesAndRestartsTheirTimers) {
    auto hud = seenHud();
    engine::PlayerHudValues player = sameValues(*hud);
    player.watched[3] = 11;
    engine::syncHudChanges(*hud, player);
    EXPECT_EQ(hud->seen[3], 11);
    EXPECT_EQ(hud->timers[3], 0.0f);
    EXPECT_EQ(hud->timers[4], 2.0f);
    EXPECT_EQ(hud->highlight, 0.9f);

    struct Case {
        const char* what;
        std::size_t further;
        std::array<std::uint32_t, 5> counters;
        float highlight;
        std::int32_t companion;
    };
    const Case cases[] = {
        {"the first further value takes its companion and clears its counter", 0, {0, 1, 1, 1, 1}, 0.9f, 5},
        {"the second clears two counters", 1, {1, 0, 0, 1, 1}, 0.9f, 0},
        {"the third lights the highlight", 2, {1, 1, 1, 1, 1}, 0.3f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto h = seenHud();
        engine::PlayerHudValues p = sameValues(*h);
        p.companion = 5;
        p.further[c.further] = 4;
        engine::syncHudChanges(*h, p);
        EXPECT_EQ(h->further_seen[c.further], 4);
        EXPECT_EQ(h->counters, c.counters);
        EXPECT_EQ(h->highlight, c.highlight);
        EXPECT_EQ(h->companion, c.companion);
        EXPECT_EQ(h->timers[0], 2.0f);
    }

    // Another pilot's values: all that was tracked is cleared before the values are taken.
    auto other = seenHud();
    player = sameValues(*other);
    player.identity = 8;
    engine::syncHudChanges(*other, player);
    EXPECT_EQ(other->identity, 8u);
    EXPECT_EQ(other->timers, (std::array<float, engine::hud_watched_count>{}));
    EXPECT_EQ(other->highlight, 0.0f);
    EXPECT_EQ(other->counters, (std::array<std::uint32_t, 5>{}));
}

}  // namespace
