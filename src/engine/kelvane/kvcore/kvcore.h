// Frames and rotations: the one convention every subsystem places things in space by. In an
// object's own frame x points to its right, y down and z ahead; a Mat3 is stored row by row and
// holds a frame's axes as its columns; Euler angles compose as Rx · Ry · Rz. All of it is pure
// arithmetic on values, safe on any thread.
#pragma once
#include <cstdint>

namespace engine {

// Three floats held as four lanes (the fourth carries nothing), so an element loads as one
// SIMD vector.
struct alignas(16) Vec3 {
    float x = 0, y = 0, z = 0, w = 0;
    bool operator==(const Vec3&) const = default;
};

inline Vec3 vec3(float x, float y, float z) { return {x, y, z, 0}; }
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, 0}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, 0}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s, 0}; }
inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0}; }

// m[r][c]; the columns are a frame's x, y and z axes in the outer frame.
struct Mat3 {
    float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

    Vec3 column(int c) const { return vec3(m[0][c], m[1][c], m[2][c]); }
    Vec3 row(int r) const { return vec3(m[r][0], m[r][1], m[r][2]); }
    bool operator==(const Mat3&) const = default;
};

inline Mat3 transpose(const Mat3& a) {
    Mat3 t;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) t.m[r][c] = a.m[c][r];
    return t;
}

// A point v of the frame lies at position + axes · v in the outer frame.
struct Pose {
    Vec3 position;
    Mat3 axes;
};

// A flying piece of a destroyed ship, as the explosion code throws it and the frame draws it.
struct DebrisPiece {
    Vec3 start_position;
    Mat3 start_axes;
    Vec3 velocity;  // model units per tick
    Vec3 spin;      // radians per tick about the piece's own x, y and z axes
};

// The reflections' cube faces: row f is a face's 3x3 matrix stored row by row, whose columns are
// the face camera's axes in the camera's frame (faces look along +x, −x, −y, +y, +z, −z).
inline constexpr float cube_faces[6][9] = {
    {0, 0, 1, 0, 1, 0, -1, 0, 0}, {0, 0, -1, 0, 1, 0, 1, 0, 0}, {1, 0, 0, 0, 0, -1, 0, 1, 0},
    {1, 0, 0, 0, 0, 1, 0, -1, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1},  {-1, 0, 0, 0, 1, 0, 0, 0, -1},
};

// These run for every ship, node and piece every tick and frame: kept inline.

// m · v: a direction given in the frame's axes, in the outer frame.
inline Vec3 rotateByRows(const Mat3& m, Vec3 v) {
    return vec3(m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z, m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
                m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z);
}
// mᵀ · v: a direction of the outer frame, in the frame's axes.
inline Vec3 rotateByColumns(const Mat3& m, Vec3 v) {
    return vec3(m.m[0][0] * v.x + m.m[1][0] * v.y + m.m[2][0] * v.z, m.m[0][1] * v.x + m.m[1][1] * v.y + m.m[2][1] * v.z,
                m.m[0][2] * v.x + m.m[1][2] * v.y + m.m[2][2] * v.z);
}
inline Vec3 frameToWorld(const Pose& p, Vec3 v) { return p.position + rotateByRows(p.axes, v); }
inline Vec3 frameToLocal(const Pose& p, Vec3 v) { return rotateByColumns(p.axes, v - p.position); }
// a · b
inline Mat3 composeRotations(const Mat3& a, const Mat3& b) {
    Mat3 out;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c];
    return out;
}
// The inner frame, given relative to the outer one, expressed where the outer one is.
inline Pose composeFrameWith(const Pose& inner, const Pose& outer) {
    return {rotateByRows(outer.axes, inner.position) + outer.position, composeRotations(outer.axes, inner.axes)};
}
// m · R(θ): the low two bits of `selector` pick R: 0 Rx, 2 Rz, 1 or 3 Ry.
Mat3 rotateAboutAxis(const Mat3& m, std::uint32_t selector, float angle);
// Rx(ax) · Ry(ay) · Rz(az)
Mat3 matrixFromAngles(float ax, float ay, float az);
// Axes whose z axis points along d, with no roll; a zero d gives the identity.
Mat3 orientationFromDirection(Vec3 d);
// Where a piece is `t` ticks after it was thrown: it drifts and tumbles about its own axes.
Pose drifterPoseAt(const DebrisPiece& piece, float t);

}  // namespace engine
