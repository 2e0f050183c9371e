// The control actions' presses: whether an action's key (with its modifier) or controller button
// was newly pressed. Each press triggers one action once; the ticks' refresh of the controls
// frees a press again when its key or button goes up.
#pragma once
#include "engine/controls/controls_config.h"

namespace engine {

// True when the binding's button or key was newly pressed; the press is then taken.
bool checkAction(ControlsConfig& controls, const ActionBinding& binding);

// Frees the taken and blocked flags of each controller button that is up, as the ticks do.
void releaseButtonFlags(ControlsConfig& controls);

}  // namespace engine
