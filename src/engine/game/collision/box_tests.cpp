#include "engine/game/collision/box_tests.h"

#include <utility>

namespace engine {

bool segmentHitsBox(const OrientedBox& box, Vec3 a, Vec3 b) {
    // In the box's own frame the box is [-h, h] on each axis; clip the segment's parameter range
    // against each pair of faces in turn.
    const Vec3 da = a - box.centre;
    const Vec3 db = b - box.centre;
    float enter = 0.0f;
    float leave = 1.0f;
    const float half[3] = {box.half_sizes.x, box.half_sizes.y, box.half_sizes.z};
    for (int axis = 0; axis < 3; ++axis) {
        const Vec3 direction = box.orientation.column(axis);
        const float from = dot(direction, da);
        const float to = dot(direction, db);
        const float step = to - from;
        const float h = half[axis];
        if (step == 0.0f) {
            if (from < -h || from > h) return false;
            continue;
        }
        float t0 = (-h - from) / step;
        float t1 = (h - from) / step;
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > enter) enter = t0;
        if (t1 < leave) leave = t1;
        if (enter > leave) return false;
    }
    return true;
}

}  // namespace engine
