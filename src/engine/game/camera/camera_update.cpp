#include "engine/game/camera/camera_update.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

constexpr float pi = 3.14159265f;
constexpr float tiny = 7.5231638e-37f;  // 2^-120: stands in for a zero direction's length

PlayerControlTargetFn player_control_target = nullptr;

void reapplyTarget(Camera& camera) {
    if (player_control_target) player_control_target(camera.highlight, camera.highlight_world);
}

void clearHighlight(Camera& camera) {
    if (camera.highlight_world) clearComponentHighlight(camera.highlight, *camera.highlight_world);
}

Vec3 normalisedOrTiny(Vec3 v) {
    const float length = std::sqrt(dot(v, v));
    if (length == 0 || !std::isfinite(length)) return vec3(0, 0, tiny);
    return v * (1.0f / length);
}

Mat3 fromColumns(Vec3 x, Vec3 y, Vec3 z) {
    Mat3 m;
    m.m[0][0] = x.x, m.m[1][0] = x.y, m.m[2][0] = x.z;
    m.m[0][1] = y.x, m.m[1][1] = y.y, m.m[2][1] = y.z;
    m.m[0][2] = z.x, m.m[1][2] = z.y, m.m[2][2] = z.z;
    return m;
}

// The ship's axes turned about their own y axis by θ.
Mat3 turnedAboutY(const Mat3& axes, float theta) {
    const Vec3 x = axes.column(0), y = axes.column(1), z = axes.column(2);
    const float c = std::cos(theta), s = std::sin(theta);
    return fromColumns(x * c - z * s, y, x * s + z * c);
}

float viewTime(const CameraInputs& in, std::uint32_t start) {
    const std::uint32_t ticks = in.world_ticks >= start ? in.world_ticks - start : 0;
    return in.fraction + static_cast<float>(ticks);
}

void applyRequest(Camera& camera, const CameraRequest& request, CameraControl* control) {
    switch (request.kind) {
    case 0: {
        camera.view_changed = 1;
        const View v = request.new_view;
        if (control) control->view = v;
        if (v < 44 && scriptedView(v)) {
            camera.view_blend_target = 1.0f;
        } else {
            camera.view_blend = 0;
            camera.view_blend_target = 0;
        }
        const bool reset_view = (v == 0 && request.mode == 2) || v == 30 || v == 4;
        if (v == 0 && request.mode != 2) {
            if (camera.has_highlight) reapplyTarget(camera);
        } else if (reset_view) {
            camera.orbit = {};
            if (v == 4) {
                const bool prev = request.previous_object.present & 1, next = request.new_object.present & 1;
                const bool same = (!prev && !next) || (prev && next && request.previous_object.slot == request.new_object.slot);
                if (!(request.previous_view == 4 && same)) camera.chase_distance = 1500.0f;
            }
            if (camera.has_highlight) {
                if (v == 0) reapplyTarget(camera);
                else clearHighlight(camera);
            }
        } else if (camera.has_highlight) {
            clearHighlight(camera);
        }
        break;
    }
    case 1: camera.chase_distance = 1500.0f; break;
    case 2:
        switch (request.view) {
        case 29: camera.look = normalisedOrTiny(request.base - request.point); break;
        case 28: camera.look = (request.point - request.base) * 0.5f; break;
        case 7: camera.look = request.axes.column(0) * 5000.0f; break;
        default: break;
        }
        break;
    case 3:
    case 4:
    case 5: {
        const View v = request.kind == 4 ? request.sub_view : request.view;
        const Vec3 x = request.axes.column(0), y = request.axes.column(1), z = request.axes.column(2);
        auto place = [&](float a, float b, float c) { camera.pose.position = request.base + x * a + y * b + z * c; };
        auto lookAtBase = [&] { camera.pose.axes = lookAt(camera.pose.position, request.base); };
        if (request.kind == 3 && v == 32) {
            place(request.side ? -750.0f : 750.0f, -600, -300);
        } else if (request.kind == 3 && v == 34) {
            place(-1700, 6000, 0);
        } else if (request.kind == 3 && v == 33) {
            const Vec3 p = request.point;
            const Mat3& n = request.second_frame;
            camera.pose.position = p + n.column(0) * 600.0f + n.column(1) * 10000.0f + n.column(2) * 100.0f;
            camera.pose.axes = lookAt(camera.pose.position, p);
        } else if (request.kind == 4 && v == 15) {
            place(1500, -600, 500), lookAtBase();
        } else if (request.kind == 4 && v == 16) {
            place(0, -600, 40000);
            const float s = 0.32404304f, c = 0.94604236f;
            camera.pose.axes = fromColumns(x * -1.0f + y * -2.8328742e-8f + z * 8.270565e-8f, y * c + z * s,
                                           x * -8.742278e-8f + y * s - z * c);
        } else if (request.kind == 4 && v == 17) {
            place(-800, 200, 5000), lookAtBase();
        } else if (request.kind == 5 && v == 24) {
            place(0, 300, 27000);
            const Mat3& n = request.second_frame;
            const Vec3 d = rotateByColumns(n, request.base - camera.pose.position);
            camera.pose.axes = composeRotations(n, orientationFromDirection(d));
        } else if (request.kind == 5 && v == 25) {
            place(-2000, -100, 25000);
        } else if (request.kind == 5 && v == 39) {
            place(8000, 8000, 8000);
        }
        break;
    }
    default: break;
    }
}

}  // namespace

void setPlayerControlTarget(PlayerControlTargetFn fn) { player_control_target = fn; }
PlayerControlTargetFn playerControlTarget() { return player_control_target; }

bool scriptedView(View view) {
    return (view >= 7 && view <= 11) || (view >= 13 && view <= 39) || view == 43;
}

Mat3 lookAt(Vec3 from, Vec3 to) { return orientationFromDirection(to - from); }

void applyCameraRequests(Camera& camera, const CameraState& state, CameraControl* control) {
    const std::uint32_t w = state.request_count, r = camera.camera_requests_taken;
    const std::uint32_t n = std::min(w - r, w);
    if (n == 0) return;
    const std::uint32_t take = std::min<std::uint32_t>(n, 16);
    for (std::uint32_t i = w - take; i != w; ++i) applyRequest(camera, state.requests[i % 16], control);
    camera.camera_requests_taken = w;
}

void releaseOrDefer(ComponentHighlight& owner, core::Allocator& allocator, void* block, std::size_t size) {
    if (!block) return;
    if (owner.defer && owner.deferred_count < owner.deferred.size()) {
        owner.deferred[owner.deferred_count++] = {block, size};
        return;
    }
    allocator.release(block, size, alignof(std::max_align_t));
}

void releaseDeferredBlocks(ComponentHighlight& owner, core::Allocator& allocator) {
    for (std::uint32_t i = 0; i < owner.deferred_count; ++i)
        allocator.release(owner.deferred[i].block, owner.deferred[i].size, alignof(std::max_align_t));
    owner.deferred_count = 0;
}

void clearComponentHighlight(ComponentHighlight& highlight, World& world) {
    if (highlight.slot < 0) return;
    const auto slot = static_cast<std::size_t>(highlight.slot);
    if (slot < object_slot_count && world.object_generations[slot] == highlight.generation) {
        GameObject& object = world.objects[slot];
        if (highlight.component < object.component_count && object.has_instance &&
            highlight.component < object.components.size() && object.components[highlight.component]) {
            const std::int32_t id = object.components[highlight.component]->component_id;
            std::uint32_t given = 0;
            for (ModelNode& node : object.instance.nodes) {
                if (given == highlight.saved_count) break;
                if (node.destroyed & 1 || node.component_id != id) continue;
                const SavedNodeLook& look = highlight.saved[given++];
                node.draw_flags = look.draw_flags;
                node.draw_mode = look.draw_mode;
                node.alpha = look.alpha;
                node.meshes = look.meshes;
            }
        }
    }
    for (std::uint32_t i = 0; i < highlight.saved_count && i < highlight.saved.size(); ++i) {
        releaseOrDefer(highlight, *world.allocator, highlight.saved[i].replacement, highlight.saved[i].replacement_size);
        highlight.saved[i] = {};
    }
    highlight.saved_count = 0;
    highlight.slot = -1;
}

Pose cockpitViewPose(View view, Vec3 position, const Mat3& axes, Vec3 eye) {
    const float theta = view == 1 ? -pi / 2 : view == 2 ? pi / 2 : view == 3 ? pi : 0.0f;
    const Mat3 turned = turnedAboutY(axes, theta);
    return {position + turned.column(0) * eye.x + turned.column(1) * eye.y + turned.column(2) * eye.z, turned};
}

Pose chaseFrame(const ChaseState& s, Vec3 p, const Mat3& axes, float h) {
    const Vec3 x = axes.column(0), y = axes.column(1), z = axes.column(2);
    const float c1 = std::cos(s.pitch_lag), s1 = std::sin(s.pitch_lag);
    const float c2 = std::cos(s.yaw_lag), s2 = std::sin(s.yaw_lag);
    const float c3 = std::cos(s.roll_lag), s3 = std::sin(s.roll_lag);
    const Vec3 position = p + (x * s2 + (z * c1 - y * s1) * c2) * s.distance + (y * c1 + z * s1) * h;
    return {position, fromColumns(x * c3 + y * s3, y * c3 - x * s3, z)};
}

Pose chaseCamera(ChaseState& s, const CameraInputs& in) {
    float d = 1800, h = -750;
    switch (in.ship_type) {
    case 2: d = 1800, h = -650; break;
    case 8: d = 2000, h = -850; break;
    case 9: d = 2400, h = -800; break;
    case 45: d = 3400, h = -1000; break;
    default: break;
    }
    const float k = in.afterburner ? 600.0f : 400.0f * in.throttle;
    s.distance += (-(k + d) - s.distance) * 0.1f;
    float pitch = std::clamp(-5.7f * in.pitch_rate, -0.3926991f, 0.3926991f);
    pitch *= pitch >= 0 ? 1.5f : 0.5f;
    s.pitch_lag += (pitch - s.pitch_lag) * 0.05f;
    const float yaw = std::clamp(-5.0f * in.yaw_rate, -0.62831855f, 0.62831855f);
    s.yaw_lag += (yaw - s.yaw_lag) * 0.05f;
    const float roll = std::clamp(-3.0f * in.roll_rate, -0.62831855f, 0.62831855f);
    s.roll_lag += (roll - s.roll_lag + yaw) * 0.05f;
    return chaseFrame(s, in.ship_position, in.ship_axes, h);
}

Pose missileCamera(ChaseState& s, float speed, float pitch_value, float yaw_value, float roll_value, Vec3 position,
                   const Mat3& axes) {
    s.distance += (-(400.0f * speed + 800.0f) - s.distance) * 0.1f;
    const float pitch = std::clamp(-5.7f * pitch_value, -0.3926991f, 0.3926991f);
    s.pitch_lag += (pitch - s.pitch_lag) * 0.005f;
    const float yaw = std::clamp(-5.0f * yaw_value, -0.62831855f, 0.62831855f);
    s.yaw_lag += (yaw - s.yaw_lag) * 0.005f;
    const float roll = std::clamp(-3.0f * roll_value, -0.62831855f, 0.62831855f);
    s.roll_lag += (roll - s.roll_lag) * 0.005f + yaw * 0.05f;
    return chaseFrame(s, position, axes, -300.0f);
}

Pose orbitView(const CameraControl::Orbit& request, View view, Vec3 centre, float size) {
    const float limit = size * (view == 6 ? 5.8f : 3.8f);
    float distance = std::isnan(request.distance) ? limit : std::min(request.distance, limit);
    distance = std::max(distance, size * 1.8f);
    const float a = request.yaw * (pi / 180.0f), b = request.pitch * (pi / 180.0f);
    const Vec3 position =
        centre + vec3(std::sin(a) * std::cos(b), -std::sin(b), std::cos(a) * std::cos(b)) * distance;
    return {position, lookAt(position, centre)};
}

Pose landingBayView(const Pose& landing, Vec3 a, Vec3 b, float time, Vec3 face) {
    const float u = std::clamp(time / 1100.0f, 0.0f, 1.0f);
    const float w = (1 - std::cos(pi * u)) * 0.5f * 0.45f + 0.8f;
    const Vec3 q = vec3((a.x + b.x) * 0.5f, 0.95f * b.y + 0.05f * a.y, (1 - w / 2) * a.z + w * b.z);
    const Vec3 position = frameToWorld(landing, q);
    const float h = std::atan2(face.x - position.x, face.z - position.z);
    Mat3 axes;
    axes.m[0][0] = std::cos(h), axes.m[0][2] = std::sin(h);
    axes.m[2][0] = -std::sin(h), axes.m[2][2] = std::cos(h);
    return {position, axes};
}

Mat3 shakeRotation(float amplitude, RandomState* random) {
    if (!random) return {};
    const float r1 = static_cast<float>(nextRandom(*random) & 0x7FFF);
    const float r2 = static_cast<float>(nextRandom(*random) & 0x7FFF);
    const float beta = (r1 * 3.051851e-05f - 0.5f) * amplitude;
    const float alpha = (r2 * 3.051851e-05f - 0.5f) * amplitude;
    const float ca = std::cos(alpha), sa = std::sin(alpha), cb = std::cos(beta), sb = std::sin(beta);
    Mat3 m;
    m.m[0][0] = ca * cb, m.m[0][1] = -ca * sb, m.m[0][2] = sa;
    m.m[1][0] = sb, m.m[1][1] = cb, m.m[1][2] = 0;
    m.m[2][0] = -sa * cb, m.m[2][1] = sa * sb, m.m[2][2] = ca;
    return m;
}

void cockpitSway(const CockpitSwayRecord& sway, float& kick, float amplitude, RandomState* random,
                 std::array<Pose, 2>& out) {
    auto share = [](float v) { return std::isnan(v) ? 1.0f : std::clamp(v, -1.0f, 1.0f); };
    const float pitch = share(sway.pitch_share), yaw = share(sway.yaw_share), roll = share(sway.roll_share);
    const float speed = share(sway.speed_share);
    const Mat3 r = shakeRotation(amplitude * 0.5f, random);
    const Mat3 e = matrixFromAngles(-0.1f * pitch, -0.15f * yaw, -0.1f * roll);
    out[0] = {vec3(-sway.eye.x, -sway.eye.y, 50.0f * speed - sway.eye.z), composeRotations(r, e)};
    const Mat3 m = matrixFromAngles(0.15f * pitch, 0, 0.2f * (yaw + roll));
    out[1] = {sway.inner_rest + sway.inner_pivot - rotateByRows(m, sway.inner_pivot) + vec3(0, 0, -30.0f * kick), m};
    kick *= 0.95f;
}

namespace {

void directorView(Camera& camera, const CameraInputs& in, const CameraControl::Director& request) {
    const float s = request.duration == 0
                        ? 1.0f
                        : (static_cast<float>(request.elapsed) + in.fraction) / static_cast<float>(request.duration);
    Vec3 position = camera.pose.position;
    if (request.follow_curve) {
        if (request.curve >= in.curves.size()) return;
        const CameraCurve& c = in.curves[request.curve];
        const float s2 = s * s, s3 = s2 * s;
        position = c.p0 * (2 * s3 - 3 * s2 + 1) + c.p1 * (3 * s2 - 2 * s3) + c.t0 * ((s3 - 2 * s2 + s) * 10) -
                   c.t1 * ((s3 - s2) * 10);
    } else if (request.follows && request.followed < object_slot_count && in.world) {
        position = in.world->objects[request.followed].drawn.position;
    } else {
        return;
    }
    if (request.moves_ship && request.moved_ship < object_slot_count && request.moved_ship < in.ship_starts.size() &&
        in.world) {
        position = position + (in.world->objects[request.moved_ship].drawn.position - request.reference) +
                   (request.reference - in.ship_starts[request.moved_ship]);
    }
    camera.pose.position = position;
    if (request.tracks) {
        if (request.tracked < object_slot_count && in.world)
            camera.pose.axes = lookAt(position, in.world->objects[request.tracked].drawn.position);
        return;
    }
    const float heading = (request.start_yaw + (request.end_yaw - request.start_yaw) * s) * (pi / 180.0f);
    const float pitch = -(request.start_pitch + (request.end_pitch - request.start_pitch) * s) * (pi / 180.0f);
    camera.pose.axes = orientationFromDirection(
        vec3(std::sin(heading) * std::cos(pitch), std::sin(pitch), std::cos(heading) * std::cos(pitch)));
}

}  // namespace

void updateCamera(Camera& camera, CameraInputs& in) {
    if (in.requests) applyCameraRequests(camera, *in.requests, in.control);
    const float s = in.view_shake;
    const float amplitude = s > 0 ? std::min(s, 2.0f) * 0.1f : 0.0f;
    camera.shake = s > 0 ? std::max(std::min(s, 2.0f) - 0.02f, 0.0f) : s;
    camera.cockpit_pose = {};
    camera.cockpit_pose_set = false;
    if (camera.view_blend_target != 0) {
        camera.view_blend += camera.view_blend_target * static_cast<float>(in.frame_ticks) * 0.001f;
        if (camera.view_blend < 0) camera.view_blend = 0, camera.view_blend_target = 0;
        else if (camera.view_blend > 0.1f) camera.view_blend = 0.1f, camera.view_blend_target = 0;
    }
    if (!in.control || in.control->view >= 44) return;
    const CameraControl& control = *in.control;
    const float t = viewTime(in, control.view_start);
    const Vec3 p = in.ship_position;
    const Vec3 x = in.ship_axes.column(0), y = in.ship_axes.column(1), z = in.ship_axes.column(2);
    const Vec3 target = in.object_position;
    const Vec3 xt = in.object_axes.column(0), yt = in.object_axes.column(1), zt = in.object_axes.column(2);
    ChaseState chase{camera.chase_distance, camera.orbit[0], camera.orbit[1], camera.orbit[2]};
    auto keepChase = [&] {
        camera.chase_distance = chase.distance;
        camera.orbit = {chase.pitch_lag, chase.yaw_lag, chase.roll_lag};
    };
    auto lookFrom = [&](Vec3 at) { camera.pose.axes = lookAt(camera.pose.position, at); };
    bool shaken = false;
    switch (control.view) {
    case 0:
        if (control.cockpit_form == 2) {
            if (in.ship_type_valid) camera.pose = chaseCamera(chase, in), keepChase();
            break;
        }
        camera.pose = cockpitViewPose(0, p, in.ship_axes, in.eye_offset);
        if (in.sway_present) {
            cockpitSway(in.sway, camera.kick, amplitude, in.random, camera.cockpit_pose);
            camera.cockpit_pose_set = true;
        }
        shaken = true;
        break;
    case 1:
    case 2: camera.pose = cockpitViewPose(control.view, p, in.ship_axes, in.eye_offset); break;
    case 3:
        camera.pose = cockpitViewPose(3, p, in.ship_axes, in.eye_offset);
        if (in.ship_type == 45) camera.pose.position = p - z * 1500.0f;
        break;
    case 4:
    case 30:
        if (in.ship_type_valid) camera.pose = chaseCamera(chase, in), keepChase();
        break;
    case 6:
        if (in.target_present) camera.pose = orbitView(control.orbit, 6, in.target_position, in.target_size);
        break;
    case 7: {
        const float th = 0.005f * t;
        const Vec3 v = camera.look;
        camera.pose.position = p + vec3(v.x * std::cos(th) + v.z * std::sin(th), v.y, v.z * std::cos(th) - v.x * std::sin(th));
        lookFrom(p);
        break;
    }
    case 8: {
        const Mat3 axes = turnedAboutY(in.ship_axes, 0.005f * t);
        camera.pose = {p - axes.column(2) * (10.0f * t + 3000.0f), axes};
        break;
    }
    case 9: {
        const Mat3& f = in.warp_frame_present ? in.warp_frame : in.object_axes;
        const float a = 0.5f - 0.0005f * t;
        const Vec3 xf = f.column(0), yf = f.column(1), zf = f.column(2);
        const Vec3 z2 = xf * std::sin(a) + zf * std::cos(a);
        camera.pose = {target - z2 * 2000.0f - yf * 350.0f, fromColumns(xf * std::cos(a) - zf * std::sin(a), yf, z2)};
        break;
    }
    case 11:
        if (in.world_shown && in.player_tunnel_found) {
            const float k = in.tunnel_count < 16 ? 3000.0f : 10000.0f;
            camera.pose.position = in.player_tunnel.position + in.player_tunnel.axes.column(2) * k;
            lookFrom(target);
            camera.pose.axes = rotateAboutAxis(camera.pose.axes, 2, -0.003f * t);
        }
        break;
    case 12: camera.pose = orbitView(control.orbit, 12, target, in.object_size); break;
    case 13:
        if (in.world_shown) directorView(camera, in, control.director);
        break;
    case 14:
        if (in.landing_present && in.landing_kind == 1)
            camera.pose = landingBayView(in.landing, in.bay_a, in.bay_b,
                                         in.fraction + static_cast<float>(static_cast<std::int32_t>(in.world_ticks) - in.landing_start), p);
        break;
    case 15: {
        const float u = 0.0013f * t;
        camera.pose.position = target + xt * 1500.0f + yt * (900.0f * u - 600.0f) + zt * 500.0f;
        if (in.world_shown && in.launch_holds_axes) camera.pose.axes = in.object_axes;
        else lookFrom(target);
        break;
    }
    case 17:
    case 25:
    case 33:
    case 34: lookFrom(target); break;
    case 18:
        if (!control.missile_hold && in.world_shown && in.ship_type_valid && control.missile_slot < in.missiles.size()) {
            const MissileSlot& m = in.missiles[control.missile_slot];
            if (m.live & 1) {
                camera.pose = missileCamera(chase, m.speed, m.pitch, m.yaw, m.roll, m.object.drawn.position, m.object.drawn.axes);
                keepChase();
            }
        }
        break;
    case 23: {
        const float g = t < 50 ? 1200.0f : t < 70 ? 1200.0f + 10.0f * (t - 50) : 1400.0f;
        camera.pose.position = target + xt * 200.0f - yt * 500.0f + zt * g;
        lookFrom(target);
        shaken = true;
        break;
    }
    case 26:
    case 39: lookFrom(p); break;
    case 27:
        if (in.marker_present) lookFrom(in.marker_point);
        break;
    case 28: {
        const Mat3 axes = turnedAboutY(in.ship_axes, 0.002f * t + pi / 4);
        camera.pose = {p + camera.look - axes.column(2) * std::max(10000.0f - 2 * t, 1000.0f), axes};
        break;
    }
    case 29: {
        const float d = in.growing ? 1000.0f + 20.0f * t : 1000.0f;
        camera.pose.position = target - camera.look * d;
        lookFrom(p);
        break;
    }
    case 32: {
        const float th = -0.9424778f - (in.turning ? 0.0007f * t : 0.0f);
        const float c = std::cos(th), sn = std::sin(th);
        camera.pose.axes = fromColumns(xt, yt * c + zt * sn, zt * c - yt * sn);
        break;
    }
    case 35:
        if (in.landing_present && in.landing_kind != 1) {
            const float st = in.object_size;
            camera.pose.position = in.landing_kind == 2 ? frameToWorld(in.landing, vec3(st, -0.35f * st, 1.75f * st))
                                                        : in.landing.position + rotateByRows(in.landing.axes, vec3(500, 0, -500));
            lookFrom(target);
        }
        break;
    case 36: {
        Vec3 s0 = camera.pose.position;
        const float st = in.object_size;
        const Vec3 away = s0 - target;
        if (std::sqrt(dot(away, away)) > 23000.0f) s0 = target + zt * (4 * st) + yt * st;
        const Vec3 off = s0 - target;
        const float dist = std::sqrt(dot(off, off));
        if (dist < st) s0 = target + (dist == 0 ? vec3(0, 0, tiny) : off * (1.0f / dist)) * st;
        camera.pose.position = s0;
        lookFrom(target);
        break;
    }
    case 37:
        if (t < 700) {
            camera.pose.position = target - yt * (2.5f * t + 1600.0f) - zt * 500.0f;
            Mat3 r;
            r.m[1][1] = 0.3894184f, r.m[1][2] = 0.921061f, r.m[2][1] = -0.921061f, r.m[2][2] = 0.3894184f;
            camera.pose.axes = composeRotations(in.object_axes, r);
        } else if (t < 1500) {
            camera.pose.position = target - xt * 1000.0f - yt * 470.0f + zt * (t + 2300.0f);
            Mat3 r;
            r.m[0][0] = -0.95533645f, r.m[0][2] = 0.2955203f, r.m[2][0] = -0.2955203f, r.m[2][2] = -0.95533645f;
            camera.pose.axes = composeRotations(in.object_axes, r);
        }
        break;
    case 38:
        if (in.landing_present && in.landing_kind != 1) {
            if (in.landing_kind == 2) {
                const Vec3 to_a = in.bay_a - in.landing.position;
                const float distance = std::sqrt(dot(to_a, to_a));
                const float d = std::isnan(distance) ? 12 * in.ship_size : std::max(12 * in.ship_size, distance);
                camera.pose.position = in.bay_a + rotateByRows(in.landing.axes, vec3(d / 3, -d / 8, d / 3));
            } else {
                camera.pose.position = in.landing.position + rotateByRows(in.landing.axes, vec3(-3500, -1000, -3000));
            }
            lookFrom(p);
        }
        break;
    case 43:
        camera.pose.position = p + x * 10000.0f - y * 1800.0f - z * 1400.0f;
        lookFrom(target);
        break;
    default: break;  // the views that stay
    }
    if (shaken && amplitude > 0)
        camera.pose.axes = composeRotations(shakeRotation(camera.shake * 0.03f, in.random), camera.pose.axes);
}

}  // namespace engine
