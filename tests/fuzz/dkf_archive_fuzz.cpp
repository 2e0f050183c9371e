// Opens any bytes as a Duskfleet archive, names and indexes its members and reads each one.
#include <cstddef>
#include <cstdint>

#include "tool/hxb.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto archive = tool::openHxbArchive(core::Bytes(data, data + size));
    if (!archive) return 0;
    for (std::size_t i = 0; i < archive->member_count; ++i) {
        const tool::HxbMember m = archive->member(i);
        (void)tool::hxbMemberName(*archive, m);
        if (m.size <= (1u << 24)) (void)tool::readHxbMember(*archive, m);
    }
    (void)tool::indexHxbArchive(*archive);
    return 0;
}
