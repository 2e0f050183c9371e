// Force-feedback effect files built for tests and fuzz seeds: nodes written as "id  " and "data"
// chunks in a RIFF form "FORC".
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"

namespace frc_fixture {

struct Node {
    std::uint32_t id = 1;
    std::uint32_t kind = 2;    // 1 pause, 2 wave, 3 group
    std::uint32_t shape = 101;  // or the group's order
    std::uint32_t frequency = 0;
    std::int32_t level_a = 100;
    std::int32_t level_b = 0;
    std::vector<std::uint32_t> children;
    std::uint32_t duration_ms = 1000;
    std::uint32_t gain = 100;
    std::uint32_t attack_time = 0, sustain_time = 100, fade_time = 0;
    std::int32_t attack_level = 100, fade_level = 100, sustain_level = 100;
    std::string name = "node";
};

inline Node wave(std::uint32_t id, std::uint32_t shape, std::uint32_t frequency, std::int32_t a, std::int32_t b,
                 std::uint32_t duration_ms) {
    Node n;
    n.id = id;
    n.shape = shape;
    n.frequency = frequency;
    n.level_a = a;
    n.level_b = b;
    n.duration_ms = duration_ms;
    return n;
}
inline Node pause(std::uint32_t id, std::uint32_t duration_ms) {
    Node n;
    n.id = id;
    n.kind = 1;
    n.duration_ms = duration_ms;
    return n;
}
inline Node group(std::uint32_t id, std::uint32_t order, std::vector<std::uint32_t> children) {
    Node n;
    n.id = id;
    n.kind = 3;
    n.shape = order;
    n.children = std::move(children);
    return n;
}

// The "data" chunk's contents: 136 bytes for a pause, 156 for a wave, 148 and the ids for a group.
inline core::Bytes payload(const Node& n) {
    core::ByteWriter w;
    w.u32(104);
    w.fixedString(n.name, 64);
    w.u32(n.kind);
    w.u32(n.shape);
    w.u32(0);
    w.u32(0xA5A5A5A5);
    w.u32(0);
    w.u32(n.duration_ms);
    w.u32(n.gain);
    w.fill(0, 8);
    w.u32(32);
    w.u32(0);
    w.u32(n.attack_time);
    w.u32(n.sustain_time);
    w.u32(n.fade_time);
    w.i32(n.attack_level);
    w.i32(n.fade_level);
    w.i32(n.sustain_level);
    if (n.kind == 1) return w.take();
    w.u32(0);
    w.u32(n.kind == 3 ? static_cast<std::uint32_t>(n.children.size()) : n.frequency);
    w.u32(0);
    if (n.kind == 3) {
        for (const std::uint32_t c : n.children) w.u32(c);
    } else {
        w.i32(n.level_a);
        w.i32(n.level_b);
    }
    return w.take();
}

inline core::Bytes chunk(std::string_view id, const core::Bytes& data) {
    core::ByteWriter w;
    w.text(id);
    w.u32(static_cast<std::uint32_t>(data.size()));
    w.bytes(data);
    if (data.size() % 2 != 0) w.u8(0);
    return w.take();
}

inline core::Bytes idChunk(std::uint32_t id) {
    core::ByteWriter w;
    w.u32(id);
    return chunk("id  ", w.data());
}

inline core::Bytes riff(const core::Bytes& body) {
    core::ByteWriter w;
    w.text("RIFF");
    w.u32(static_cast<std::uint32_t>(body.size() + 4));
    w.text("FORC");
    w.bytes(body);
    return w.take();
}

inline core::Bytes nodesBody(const std::vector<Node>& nodes) {
    core::Bytes body;
    for (const Node& n : nodes) {
        const core::Bytes id = idChunk(n.id);
        const core::Bytes data = chunk("data", payload(n));
        body.insert(body.end(), id.begin(), id.end());
        body.insert(body.end(), data.begin(), data.end());
    }
    return body;
}

inline core::Bytes effectFile(const std::vector<Node>& nodes) { return riff(nodesBody(nodes)); }

}  // namespace frc_fixture
