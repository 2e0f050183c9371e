// Small SHP models for the component walk: parts with a name, a component flag and the gun or pod
// attachments they carry, built with the SHP test builder.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "../formats/fixtures.h"

namespace mounted_model_fixture {

struct Mount {
    std::uint32_t kind = 1;  // gun
    std::uint32_t slot = 0;
};
struct Part {
    Part(std::string name_, bool component_ = true, std::vector<Mount> mounts_ = {})
        : name(std::move(name_)), component(component_), mounts(std::move(mounts_)) {}
    std::string name;
    bool component = true;
    std::vector<Mount> mounts;
};

inline core::Bytes model(std::uint32_t header_flags, const std::vector<Part>& parts) {
    using namespace fixtures;
    ShpBuilder b;
    Bytes header(88, 0);
    putLe32(header, 20, header_flags);
    b.records(0, 88, {header});
    std::vector<Bytes> records;
    for (const Part& p : parts) {
        Bytes r = partRecord(p.name);
        putLe32(r, 240, p.component ? 2 : 0);
        records.push_back(r);
    }
    b.records(1, 312, records);
    for (const Part& p : parts) {
        std::vector<Bytes> attachments;
        for (const Mount& m : p.mounts) {
            Bytes a(124, 0);
            putLe32(a, 0, m.kind);
            putLe32(a, 52, m.slot);
            attachments.push_back(a);
        }
        b.chunk(2, 4, 0).chunk(7, 72, 0).records(9, 124, attachments).chunk(10, 24, 0).chunk(13, 4, 0).chunk(15, 16, 0);
    }
    b.end();
    return b.out;
}

// A model that lists components (header flag bit 0).
inline core::Bytes listing(const std::vector<Part>& parts) { return model(1, parts); }

}  // namespace mounted_model_fixture
