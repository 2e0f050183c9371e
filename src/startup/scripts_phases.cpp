#include "startup/scripts_phases.h"

#include "engine/run/game_run.h"
#include "engine/run/run_records.h"
#include "mods/mod_list.h"
#include "scripting/game_scripts.h"
#include "scripting/load_scripts.h"
#include "scripting/menu_scripts.h"
#include "scripting/mod_scripts.h"
#include "scripting/script_host.h"
#include "scripting/storage.h"

namespace startup {

namespace {

// An archive read through another that outlives it.
class BorrowedStorage final : public formats::ArchiveStorage {
public:
    explicit BorrowedStorage(const formats::ArchiveStorage& storage) : storage_(storage) {}
    std::uint64_t size() const override { return storage_.size(); }
    Result<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
        return storage_.readAt(offset, out);
    }

private:
    const formats::ArchiveStorage& storage_;
};

// The game's records as the load scripts' callbacks see them, until the records package comes:
// nothing to copy, so a failed callback has nothing to undo.
struct NoRecords final : scripting::RecordsCopies {
    Result<void*> clone() override { return static_cast<void*>(this); }
    void restore(void*) override {}
    void free(void*) override {}
};

}  // namespace

struct ScriptsRun {
    std::vector<mods::Mod> mods;
    NoRecords records;
    scripting::ScriptStorage storage;
    scripting::HostEnvironment environment;
    bool storage_made = false;
    scripting::ScriptsContext context;  // the game's scripts start with a game
    engine::ScriptsRecord record;
    engine::ScriptsEnd end{scripting::endMissionScripts, scripting::endGameScripts};
};

std::unique_ptr<ScriptsRun, void (*)(ScriptsRun*)> makeScriptsRun() {
    return {new ScriptsRun, [](ScriptsRun* state) { delete state; }};
}

engine::ScriptsFrameState* scriptsFrameState(const ScriptsRun& state) { return state.context.frame_state; }

std::vector<mods::Mod> scriptModsOf(const mods::ModGroup& loaded) {
    std::vector<mods::Mod> view(loaded.size());
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        const formats::ModSource& source = loaded.sources[i];
        formats::ModSource& copy = view[i].source;
        copy.name = source.name;
        copy.kind = source.kind;
        copy.folder = source.folder;
        copy.file_names = source.file_names;
        if (source.archive.storage) {
            copy.archive.storage = std::make_unique<BorrowedStorage>(*source.archive.storage);
            copy.archive.entries = source.archive.entries;
            copy.archive.filler_count = source.archive.filler_count;
            std::copy(std::begin(source.archive.header), std::end(source.archive.header), copy.archive.header);
        }
        if (i < loaded.mod_inis.size()) view[i].mod_ini = loaded.mod_inis[i];
    }
    return view;
}

void installScriptsPhases(engine::RunContext& run, ScriptsRun& state, const std::filesystem::path& game_folder,
                          const std::optional<mods::ModList>& mod_list) {
    using engine::PhaseOutcome;
    using engine::RunPhase;
    auto slot = [&run](RunPhase phase) -> engine::RunPhaseFn& { return run.phases[std::size_t(phase)]; };

    // The records package isn't built: the scripts see the mods, and the load scripts' callbacks
    // have no records to undo.
    slot(RunPhase::records) = [&state, &mod_list](engine::RunContext&) -> Result<PhaseOutcome> {
        if (mod_list) state.mods = scriptModsOf(mod_list->loaded);
        return PhaseOutcome::go_on;
    };

    run.release.setRelease(engine::ReleaseStep::mods_storage, [&state] {
        if (!state.storage_made) return;
        scripting::saveModsStorage(state.storage);
        state.storage = {};
        state.storage_made = false;
    });
    slot(RunPhase::mods_storage) = [&state, game_folder](engine::RunContext& context) -> Result<PhaseOutcome> {
        state.storage.game_folder = game_folder.string();
        state.storage.ready = true;
        state.storage_made = true;
        context.release.made(engine::ReleaseStep::mods_storage);
        OBR_TRY_VOID(scripting::loadModsStorage(state.storage, state.mods));
        state.environment.storage = &state.storage;
        return PhaseOutcome::go_on;
    };

    // The object classes and ship types that [Scripts] keys may name come with their areas.
    slot(RunPhase::script_keys) = [&state](engine::RunContext&) -> Result<PhaseOutcome> {
        scripting::checkScriptsKeys(state.mods, scripting::ObjectScriptsKeys{});
        return PhaseOutcome::go_on;
    };

    slot(RunPhase::load_scripts) = [&state](engine::RunContext&) -> Result<PhaseOutcome> {
        scripting::ScriptHostOptions options = scripting::loadHostOptions();
        options.environment = &state.environment;
        OBR_TRY_VOID(scripting::runLoadScripts(state.mods, scripting::monotonicClock(), options, state.records));
        return PhaseOutcome::go_on;
    };

    // The menu scripts' host, when a mod lists menu or player scripts. The scripts' record goes
    // to the run, whose release of the game's scripts ends them before the host goes.
    if (!run.records.allocator) run.records.allocator = &core::heapAllocator();
    run.records.scripts = &state.record;
    run.records.scripts_end = &state.end;
    run.release.setRelease(engine::ReleaseStep::scripts_frame_state, [&state] {
        scripting::endScripts(state.context);
        scripting::freeScriptsFrameState(state.context.frame_state);
        state.context.frame_state = nullptr;
    });
    slot(RunPhase::menu_scripts) = [&state](engine::RunContext& context) -> Result<PhaseOutcome> {
        state.context.clock = scripting::monotonicClock();
        state.context.mods = state.mods;
        state.context.environment = &state.environment;
        if (scripting::presentationHostNeeded(state.mods)) {
            scripting::PresentationSetup setup;
            setup.clock = state.context.clock;
            setup.mods = state.mods;
            setup.options = scripting::presentationHostOptions();
            setup.options.environment = &state.environment;
            OBR_TRY(state.context.frame_state, scripting::makeScriptsFrameState(setup));
            context.release.made(engine::ReleaseStep::scripts_frame_state);
            state.record.frame_state = state.context.frame_state;
            OBR_TRY_VOID(scripting::startMenuScripts(*state.context.frame_state));
        }
        return PhaseOutcome::go_on;
    };
}

}  // namespace startup
