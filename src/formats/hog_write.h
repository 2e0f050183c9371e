// Writing HOG archives: choosing each member's stored form (kept, RefPack-compressed or stored)
// and laying the archive out contiguously, directory first. What is written opens with
// openHogArchive (formats/hog.h).
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "core/bytes.h"
#include "core/result.h"

namespace formats {

struct MatchFinder;

// The largest in-place slack a stream may need to be loadable by the game.
inline constexpr std::int64_t hog_slack_limit = 10240;

struct PackedMember {
    core::Bytes bytes;
    bool compressed = false;  // a RefPack stream made now
};

// A member's stored form. With `store`, bytes are copied unless they begin 10 FB (which the
// game would expand); otherwise compressed when that makes them shorter. Unloadable when bytes
// beginning 10 FB can be neither compressed nor kept.
Result<PackedMember> packHogMember(MatchFinder& finder, bool store, core::ByteSpan bytes);

// Whether bytes that begin 10 FB are a whole RefPack stream that expands to its declared size
// and needs no more than `hog_slack_limit` bytes of slack to expand in place.
bool isLoadableRefPack(core::ByteSpan bytes);

// A member name the archive reader accepts: printable ASCII, no '/', '\' or ':', not "." or "..".
bool isHogMemberName(std::string_view name);

struct HogMemberToWrite {
    std::string name;
    core::Bytes stored;
};

// The whole archive, members in the given order; TooLarge past 4,294,967,295 bytes. No members is
// EmptyArchive: the reader refuses an archive without a directory entry, so none is written.
Result<core::Bytes> buildHogArchive(std::span<const HogMemberToWrite> members);

}  // namespace formats
