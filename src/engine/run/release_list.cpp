#include "engine/run/release_list.h"

#include <algorithm>

namespace engine {

std::string_view releaseStepName(ReleaseStep step) {
    static constexpr std::string_view names[] = {OBR_RELEASE_STEPS(OBR_STEP_NAME)};
    return stepName(names, step);
}

int releaseStepNumber(ReleaseStep step) {
    const int i = static_cast<int>(step);
    const int first_effect = static_cast<int>(ReleaseStep::shields);
    const int last_effect = static_cast<int>(ReleaseStep::radio);
    if (i < first_effect) return i + 1;
    if (i <= last_effect) return 19;
    return i + 1 - (last_effect - first_effect);
}

void ReleaseList::made(ReleaseStep step) { first_ = std::min(first_, index(step)); }

void ReleaseList::run() {
    if (ran_) return;
    ran_ = true;
    for (std::size_t i = first_; i < release_step_count; ++i)
        if (releases_[i]) releases_[i]();
}

}  // namespace engine
