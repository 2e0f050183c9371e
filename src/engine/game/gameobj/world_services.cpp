#include "engine/game/gameobj/world_services.h"

namespace engine {

namespace {
const WorldServices no_services{};
const WorldServices* installed = &no_services;
}  // namespace

const WorldServices& worldServices() { return *installed; }

void setWorldServices(const WorldServices* services) { installed = services ? services : &no_services; }

}  // namespace engine
