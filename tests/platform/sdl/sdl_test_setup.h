// SDL runs on its dummy drivers in these tests: no screen, no sound card, no controller needed.
#pragma once

namespace platform_test {

// Sets SDL_VIDEODRIVER=dummy and SDL_AUDIODRIVER=dummy before SDL starts; idempotent.
void useDummyDrivers();

}  // namespace platform_test
