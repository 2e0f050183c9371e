#include "sdl_test_setup.h"

#include <cstdlib>

namespace platform_test {

void useDummyDrivers() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

}  // namespace platform_test
