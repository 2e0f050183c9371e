// The records the game run holds for the whole run and lets go at its end, as far as their
// releases read them, with those releases; and the HUD's two per-frame routines (its record of
// changed values and the presenter that draws nothing). The areas that fill these records own
// the rest of them. Every release leaves its record empty, so a second run frees nothing twice;
// none of them fails.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/allocator.h"
#include "engine/draw2d/canvas.h"
#include "engine/kelvane/gpu/gpu_state.h"
#include "engine/kelvane/kvcore/kvmesh.h"
#include "formats/font.h"
#include "formats/sprite.h"
#include "mods/mod_list.h"

namespace mods {
struct CatalogueFetch;
}

namespace engine {

struct PowerBall;

constexpr std::size_t picture_set_slots = 255;

// A picture set: 255 texture slots with their loaded flags, and the set's further buffer.
struct PictureSet {
    std::array<Texture, picture_set_slots> slots{};
    std::array<bool, picture_set_slots> loaded{};
    Slice<std::uint8_t> buffer;
};

// The HUD's pictures: the HUD sprite set's shape pictures, its three picture sets, its three
// bitmap fonts (BLUFONT.FNT, SMLFONT.FNT, NEWFONT.FNT, each once read) and the two power balls.
struct HudPictures {
    formats::ShapePictures shapes;
    std::array<PictureSet, 3> sets{};
    std::array<std::optional<formats::Font>, 3> fonts{};
    std::array<PowerBall*, 2> power_balls{};
};

// The developer console's pictures, made only when the console is.
struct ConsoleSlots {
    bool loaded = false;
    std::array<PictureSet, 2> sets{};
    formats::ShapePictures shapes;
    Slice<std::uint8_t> buffer;
};

// The HUD's run-long buffers (the HUD displays' overrides, the element layouts, the HUD scale),
// with the call that finishes them when their filler set one.
struct RunBuffers {
    void (*finish)(void* context, std::uint64_t argument) = nullptr;
    void* finish_context = nullptr;
    std::uint64_t finish_argument = 0;
    Slice<std::uint8_t> first_bytes;
    Slice<std::uint8_t> second_bytes;
    Slice<std::uint32_t> first_words;
    Slice<std::uint8_t> third_bytes;
    Slice<std::uint32_t> second_words;
    Slice<std::uint8_t> sixth;
    std::array<std::uint8_t, 8> state{};
};

// Lists of meshes whose release is queued (the camera's record of an object's model parts): each
// entry an owned array of meshes. While `queueing` is set, meshes given up are queued here rather
// than freed at once.
struct MeshListQueue {
    Slice<Slice<Mesh>> lists;
    bool queueing = true;
};

// The scripts' record as its release reads it; the scripts' host ends what it points at.
struct ScriptsFrameState;
struct GameScripts;
struct ScriptsEnd {
    void (*end_mission_scripts)(ScriptsFrameState& frame_state) = nullptr;
    void (*end_game_scripts)(GameScripts* game_scripts) = nullptr;  // ends and frees them
};
struct ScriptsRecord {
    ScriptsFrameState* frame_state = nullptr;
    GameScripts* game_scripts = nullptr;
    bool mission_on = false;
    bool started = false;
    Slice<std::uint8_t> kept_state;
    Slice<std::uint8_t> restart_state;
};

// A list of named pictures (the mods screen's): each entry's texture and name are its own.
struct PictureEntry {
    Texture* texture = nullptr;  // from the list's allocator
    Slice<char> name;
};
struct PictureList {
    bool present = false;
    Slice<PictureEntry> entries;
};

// The record a catalogue fetch shares with the fetch threads: whoever drops the last reference
// frees it, and a set cancel flag tells the threads to stop.
struct SharedFetch {
    std::atomic<bool> cancelled{false};
    std::atomic<std::uint32_t> references{1};
    core::Allocator* allocator = nullptr;
    Slice<std::uint8_t> contents;
};
// A record of one reference, from `allocator`; none when memory runs out.
SharedFetch* makeSharedFetch(core::Allocator& allocator);
// Takes one more reference (a fetch thread's).
void holdSharedFetch(SharedFetch& fetch);
// Drops one reference; the last frees the contents and the record.
void dropSharedFetch(SharedFetch* fetch);

// A fetch of the catalogue (its index or a thumbnail) as the screen holds it; the catalogue owns it.
using CatalogueFetch = mods::CatalogueFetch;
struct CatalogueEnd {
    void (*cancel_fetch)(CatalogueFetch& fetch) = nullptr;
    void (*release_fetch_result)(CatalogueFetch& fetch) = nullptr;  // drops the screen's reference
};
// The catalogue's own end: a running fetch is told to stop and let go of.
const CatalogueEnd& catalogueEnd();
struct FetchHolder {
    CatalogueFetch* fetch = nullptr;
    Slice<std::uint8_t> lists;
};

// Blocks of one arena, each owned.
struct ArenaBlocks {
    std::vector<Slice<std::uint8_t>> blocks;
};

// The mods screen's record (GET MODS and the front end's lists of mods).
struct ModsScreenState {
    std::optional<mods::ModList> mod_list;
    PictureList pictures;
    std::int32_t selection = -1;
    std::array<FetchHolder, 2> fetches{};  // the index's and a download's
    SharedFetch* shared = nullptr;
    std::vector<Slice<std::uint8_t>> buffers;
    std::array<std::optional<ArenaBlocks>, 2> arenas{};
    PictureList second_pictures;
    std::optional<mods::ModList> second_mod_list;
};

// A sprite set as a screen keeps it: its file when present, and its shape pictures.
struct ScreenSprites {
    std::optional<formats::SpriteSet> set;
    formats::ShapePictures shapes;
};
// The shape pictures, then the file; the record left empty.
void releaseScreenSprites(ScreenSprites& sprites);

// The front end's resources, loaded when it is first shown: its three fonts (interface\optfnt.fnt,
// interface\smlfnt2.fnt, font_01.fnt), quit.spr and interface\frntend2.spr, and the current
// screen's art as the screen's loading leaves it (its sprite set and background picture).
struct InterfaceResources {
    bool loaded = false;
    std::array<std::optional<formats::Font>, 3> fonts{};
    std::array<ScreenSprites, 2> sprites{};
    ScreenSprites screen_sprites;
    Texture background;
    bool background_loaded = false;
};
// The screen's background and sprite set, the two sprite sets' pictures, the fonts, then the two
// sprite sets' files; the record left as never loaded.
void deinitInterfaceResources(InterfaceResources& resources);

// A room film's picture: the texture its frames go to and its movie.
struct Movie;
using CloseMovie = void (*)(Movie& movie);
struct FilmPicture {
    Texture frame;
    Movie* movie = nullptr;
};

// Each loaded slot's texture released and its flag cleared, then the set's buffer.
void releasePictureSet(PictureSet& set, core::Allocator& allocator);
// The shape pictures, the three picture sets, the fonts read (the last first), then the two power
// balls.
void releaseTextureSet(HudPictures& pictures, core::Allocator& allocator);
// Only when loaded: the two picture sets, the shape pictures, then the buffer.
void releaseTextureSlots(ConsoleSlots& console, core::Allocator& allocator);
// The finish call first (once), then the six buffers; every slice and state byte cleared.
void releaseRunBuffers(RunBuffers& buffers, core::Allocator& allocator);
// Stops the queueing, then frees every listed mesh, each list and the list of lists.
void clearPointerLists(MeshListQueue& queue, core::Allocator& allocator);
// Ends the mission's scripts while a mission is on and the game's scripts, forgets them, then frees
// the two buffers.
void releaseScripts(ScriptsRecord& scripts, const ScriptsEnd& end, core::Allocator& allocator);
// Only when present: each entry's texture and name, then the entries.
void releasePictureList(PictureList& list, core::Allocator& allocator);
// The mods screen's lists, pictures, fetches, shared fetch record, buffers and arenas, in that order.
void releaseModsState(ModsScreenState& state, const CatalogueEnd& catalogue, core::Allocator& allocator);
// The film's frame texture, then its movie closed.
void releaseFilmPicture(FilmPicture& film, CloseMovie close_movie);

// The presenter that draws nothing, for frames in which the HUD is kept without being drawn.
Canvas& nullPresenter();

constexpr std::size_t hud_watched_count = 21;

// What the HUD's change record reads of the player's HUD state each frame.
struct PlayerHudValues {
    std::uint32_t identity = 0;  // whose values these are
    std::array<std::int32_t, hud_watched_count> watched{};
    std::array<std::int32_t, 3> further{};
    std::int32_t companion = 0;  // taken along when the first further value changes
};

// The HUD layer's record as far as the run keeps it: the presenter it draws through, the change
// copies with their timers, its pictures and run-long buffers.
struct HudLayer {
    Canvas* presenter = nullptr;
    std::uint32_t identity = 0;
    std::array<std::int32_t, hud_watched_count> seen{};
    std::array<float, hud_watched_count> timers{};  // seconds since each value last changed
    std::array<std::int32_t, 3> further_seen{};
    std::int32_t companion = 0;
    float highlight = 0.0f;
    std::uint32_t after_highlight = 0;
    std::array<std::uint32_t, 16> display_state{};
    std::array<std::uint32_t, 5> counters{};  // [0] the first further value's, [1] [2] the second's
    HudPictures pictures;
    RunBuffers run_buffers;
};

// Stores the values that changed and restarts their timers; a new identity first clears all that
// the record tracks.
void syncHudChanges(HudLayer& hud, const PlayerHudValues& player);

}  // namespace engine
