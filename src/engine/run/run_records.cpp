#include "engine/run/run_records.h"

#include <new>

#include "engine/draw2d/power_ball.h"
#include "engine/kelvane/gpu/gpu_textures.h"

namespace engine {

void releasePictureSet(PictureSet& set, core::Allocator& allocator) {
    for (std::size_t i = 0; i < picture_set_slots; ++i) {
        if (!set.loaded[i]) continue;
        deinitTexture(set.slots[i]);
        set.loaded[i] = false;
    }
    freeSlice(allocator, set.buffer);
}

void releaseTextureSet(HudPictures& pictures, core::Allocator& allocator) {
    formats::deinitShapePictures(pictures.shapes);
    for (PictureSet& set : pictures.sets) releasePictureSet(set, allocator);
    for (std::size_t i = pictures.fonts.size(); i-- > 0;) {
        if (!pictures.fonts[i]) continue;
        formats::deinitFont(*pictures.fonts[i]);
        pictures.fonts[i].reset();
    }
    for (PowerBall*& ball : pictures.power_balls) {
        deinitPowerBall(allocator, ball);
        ball = nullptr;
    }
}

void releaseScreenSprites(ScreenSprites& sprites) {
    formats::deinitShapePictures(sprites.shapes);
    sprites = ScreenSprites{};
}

void deinitInterfaceResources(InterfaceResources& resources) {
    if (resources.background_loaded) deinitTexture(resources.background);
    resources.background = Texture{};
    resources.background_loaded = false;
    releaseScreenSprites(resources.screen_sprites);
    for (ScreenSprites& sprites : resources.sprites) formats::deinitShapePictures(sprites.shapes);
    for (std::optional<formats::Font>& font : resources.fonts) {
        if (font) formats::deinitFont(*font);
        font.reset();
    }
    for (ScreenSprites& sprites : resources.sprites) releaseScreenSprites(sprites);
    resources.loaded = false;
}

void releaseTextureSlots(ConsoleSlots& console, core::Allocator& allocator) {
    if (!console.loaded) return;
    for (PictureSet& set : console.sets) releasePictureSet(set, allocator);
    formats::deinitShapePictures(console.shapes);
    freeSlice(allocator, console.buffer);
    console.loaded = false;
}

void releaseRunBuffers(RunBuffers& buffers, core::Allocator& allocator) {
    // The callback is cleared before it runs, so a release it sets off finds nothing to finish.
    if (auto* finish = buffers.finish) {
        buffers.finish = nullptr;
        finish(buffers.finish_context, buffers.finish_argument);
    }
    buffers.finish_context = nullptr;
    buffers.finish_argument = 0;
    freeSlice(allocator, buffers.first_bytes);
    freeSlice(allocator, buffers.second_bytes);
    freeSlice(allocator, buffers.first_words);
    freeSlice(allocator, buffers.third_bytes);
    freeSlice(allocator, buffers.second_words);
    freeSlice(allocator, buffers.sixth);
    buffers.state = {};
}

void clearPointerLists(MeshListQueue& queue, core::Allocator& allocator) {
    // From here on a mesh given up is freed at once.
    queue.queueing = false;
    for (Slice<Mesh>& list : queue.lists) {
        for (Mesh& mesh : list) deinitMesh(mesh, allocator);
        freeSlice(allocator, list);
    }
    freeSlice(allocator, queue.lists);
}

void releaseScripts(ScriptsRecord& scripts, const ScriptsEnd& end, core::Allocator& allocator) {
    if (scripts.mission_on && scripts.frame_state && end.end_mission_scripts) end.end_mission_scripts(*scripts.frame_state);
    scripts.mission_on = false;
    if (scripts.game_scripts && end.end_game_scripts) end.end_game_scripts(scripts.game_scripts);
    scripts.game_scripts = nullptr;
    scripts.started = false;
    freeSlice(allocator, scripts.kept_state);
    freeSlice(allocator, scripts.restart_state);
}

void releasePictureList(PictureList& list, core::Allocator& allocator) {
    if (!list.present) return;
    for (PictureEntry& entry : list.entries) {
        if (entry.texture) {
            deinitTexture(*entry.texture);
            entry.texture->~Texture();
            allocator.release(entry.texture, sizeof(Texture), alignof(Texture));
            entry.texture = nullptr;
        }
        freeSlice(allocator, entry.name);
    }
    freeSlice(allocator, list.entries);
    list.present = false;
}

SharedFetch* makeSharedFetch(core::Allocator& allocator) {
    void* block = allocator.allocate(sizeof(SharedFetch), alignof(SharedFetch));
    if (!block) return nullptr;
    auto* fetch = new (block) SharedFetch;
    fetch->allocator = &allocator;
    return fetch;
}

void holdSharedFetch(SharedFetch& fetch) { fetch.references.fetch_add(1, std::memory_order_relaxed); }

void dropSharedFetch(SharedFetch* fetch) {
    if (!fetch) return;
    // Release, then acquire on the last: what the other holders wrote is seen before the free.
    if (fetch->references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    core::Allocator& allocator = *fetch->allocator;
    freeSlice(allocator, fetch->contents);
    fetch->~SharedFetch();
    allocator.release(fetch, sizeof(SharedFetch), alignof(SharedFetch));
}

namespace {

void releaseModList(std::optional<mods::ModList>& list) {
    if (!list) return;
    mods::deinitModList(*list);
    list.reset();
}

}  // namespace

void releaseModsState(ModsScreenState& state, const CatalogueEnd& catalogue, core::Allocator& allocator) {
    releaseModList(state.mod_list);
    releasePictureList(state.pictures, allocator);
    state.selection = -1;
    for (FetchHolder& holder : state.fetches) {
        if (holder.fetch) {
            if (catalogue.cancel_fetch) catalogue.cancel_fetch(*holder.fetch);
            if (catalogue.release_fetch_result) catalogue.release_fetch_result(*holder.fetch);
            holder.fetch = nullptr;
        }
        freeSlice(allocator, holder.lists);
    }
    if (SharedFetch* shared = state.shared) {
        state.shared = nullptr;
        // A fetch thread waiting on the flag is woken before the reference that keeps it alive goes.
        shared->cancelled.store(true, std::memory_order_release);
        shared->cancelled.notify_all();
        dropSharedFetch(shared);
    }
    for (Slice<std::uint8_t>& buffer : state.buffers) freeSlice(allocator, buffer);
    state.buffers.clear();
    for (std::optional<ArenaBlocks>& arena : state.arenas) {
        if (!arena) continue;
        for (Slice<std::uint8_t>& block : arena->blocks) freeSlice(allocator, block);
        arena.reset();
    }
    releasePictureList(state.second_pictures, allocator);
    releaseModList(state.second_mod_list);
}

void releaseFilmPicture(FilmPicture& film, CloseMovie close_movie) {
    deinitTexture(film.frame);
    if (film.movie && close_movie) close_movie(*film.movie);
    film.movie = nullptr;
}

namespace {

// Every slot does nothing; the draw slot takes its arguments and lets them go.
class NullPresenter final : public Canvas {
public:
    Result<void> beginFrame() override { return {}; }
    Result<void> presentFrame() override { return {}; }
    Result<void> drawIndexedPrimitives(const DrawState&, std::uint8_t, std::span<const ScreenVertex>,
                                       std::span<const std::uint16_t>) override {
        return {};
    }
    Result<void> drawBehind() override { return {}; }
};

}  // namespace

Canvas& nullPresenter() {
    static NullPresenter presenter;
    return presenter;
}

void syncHudChanges(HudLayer& hud, const PlayerHudValues& player) {
    if (player.identity != hud.identity) {
        // Another pilot's values: nothing seen so far flashes for them.
        hud.identity = player.identity;
        hud.timers = {};
        hud.highlight = 0.0f;
        hud.after_highlight = 0;
        hud.display_state = {};
        hud.counters = {};
    }
    for (std::size_t i = 0; i < hud_watched_count; ++i) {
        if (player.watched[i] == hud.seen[i]) continue;
        hud.seen[i] = player.watched[i];
        hud.timers[i] = 0.0f;
    }
    if (player.further[0] != hud.further_seen[0]) {
        hud.further_seen[0] = player.further[0];
        hud.companion = player.companion;
        hud.counters[0] = 0;
    }
    if (player.further[1] != hud.further_seen[1]) {
        hud.further_seen[1] = player.further[1];
        hud.counters[1] = 0;
        hud.counters[2] = 0;
    }
    if (player.further[2] != hud.further_seen[2]) {
        hud.further_seen[2] = player.further[2];
        hud.highlight = 0.3f;
    }
}

}  // namespace engine
