#include "engine/game/model_instance.h"

namespace engine {

ModelRenderData::~ModelRenderData() {
    for (PartRenderData& part : parts)
        for (Mesh& mesh : part.meshes) deinitMesh(mesh, *allocator);
}

}  // namespace engine
