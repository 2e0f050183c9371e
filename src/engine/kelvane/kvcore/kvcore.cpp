#include "engine/kelvane/kvcore/kvcore.h"

#include <cmath>

namespace engine {

namespace {

Mat3 rotationX(float a) {
    const float c = std::cos(a), s = std::sin(a);
    Mat3 r;
    r.m[1][1] = c, r.m[1][2] = -s, r.m[2][1] = s, r.m[2][2] = c;
    return r;
}

Mat3 rotationY(float a) {
    const float c = std::cos(a), s = std::sin(a);
    Mat3 r;
    r.m[0][0] = c, r.m[0][2] = s, r.m[2][0] = -s, r.m[2][2] = c;
    return r;
}

Mat3 rotationZ(float a) {
    const float c = std::cos(a), s = std::sin(a);
    Mat3 r;
    r.m[0][0] = c, r.m[0][1] = -s, r.m[1][0] = s, r.m[1][1] = c;
    return r;
}

}  // namespace

Mat3 rotateAboutAxis(const Mat3& m, std::uint32_t selector, float angle) {
    switch (selector & 3) {
    case 0: return composeRotations(m, rotationX(angle));
    case 2: return composeRotations(m, rotationZ(angle));
    default: return composeRotations(m, rotationY(angle));
    }
}

Mat3 matrixFromAngles(float ax, float ay, float az) {
    // Rx(ax) · Ry(ay) · Rz(az) multiplied out.
    const float sa = std::sin(ax), ca = std::cos(ax), sb = std::sin(ay), cb = std::cos(ay);
    const float sg = std::sin(az), cg = std::cos(az);
    Mat3 m;
    m.m[0][0] = cb * cg, m.m[0][1] = -cb * sg, m.m[0][2] = sb;
    m.m[1][0] = sa * sb * cg + ca * sg, m.m[1][1] = ca * cg - sa * sb * sg, m.m[1][2] = -sa * cb;
    m.m[2][0] = sa * sg - ca * sb * cg, m.m[2][1] = ca * sb * sg + sa * cg, m.m[2][2] = ca * cb;
    return m;
}

Mat3 orientationFromDirection(Vec3 d) {
    const float h = std::atan2(d.x, d.z);
    const float sh = std::sin(h), ch = std::cos(h);
    const float r = d.x * sh + d.z * ch;
    const float p = std::atan2(d.y, r);
    const float sp = std::sin(p), cp = std::cos(p);
    Mat3 out;
    out.m[0][0] = ch, out.m[0][1] = -sh * sp, out.m[0][2] = sh * cp;
    out.m[1][0] = 0, out.m[1][1] = cp, out.m[1][2] = sp;
    out.m[2][0] = -sh, out.m[2][1] = -ch * sp, out.m[2][2] = ch * cp;
    return out;
}

Pose drifterPoseAt(const DebrisPiece& piece, float t) {
    const Mat3 turn = matrixFromAngles(t * piece.spin.x, t * piece.spin.y, t * piece.spin.z);
    return {piece.start_position + piece.velocity * t, composeRotations(piece.start_axes, turn)};
}

}  // namespace engine
