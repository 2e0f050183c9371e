// A game run whose phases before the window only go on, with the GPU phases installed and each
// release step recorded by name as it runs.
#pragma once
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/run/game_run.h"
#include "startup/gpu_phases.h"
#include "startup/options.h"

namespace startup_test {

struct GpuPhaseRun {
    engine::RunContext run;
    std::vector<std::string> released;

    void install(startup::GpuRun& state, const startup::Options& options,
                 std::function<std::span<const formats::ModSource>()> mods = {},
                 std::function<engine::MaterialManager*()> pictures = {}) {
        for (std::size_t i = 0; i < static_cast<std::size_t>(engine::RunPhase::window_and_device); ++i)
            run.phases[i] = [](engine::RunContext&) -> Result<engine::PhaseOutcome> { return engine::PhaseOutcome::go_on; };
        startup::GpuPhaseInputs inputs;
        inputs.options = &options;
        inputs.mods = std::move(mods);
        inputs.pictures = std::move(pictures);
        startup::installGpuPhases(run, state, std::move(inputs));
        for (std::size_t i = 0; i < engine::release_step_count; ++i) {
            const auto step = static_cast<engine::ReleaseStep>(i);
            engine::ReleaseList::Release inner = run.release.release(step);
            run.release.setRelease(step, [this, step, inner] {
                released.emplace_back(engine::releaseStepName(step));
                if (inner) inner();
            });
        }
    }
};

}  // namespace startup_test
