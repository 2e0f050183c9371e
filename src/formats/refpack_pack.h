// RefPack compression: the greedy, one-step lazy compressor over a hash-chain match finder that
// packs archive members and film key frames, and the command decoder that checks streams.
// Streams expand with unpackRefPack/decodeRefPack (formats/hog.h).
#pragma once
#include <cstdint>
#include <vector>

#include "core/bytes.h"
#include "core/result.h"

namespace formats {

// The compressor's tables, made once by the caller and reused for every input it packs. Only
// the head table is reset per input; stale chain links are cut because a link must point back.
struct MatchFinder {
    std::vector<std::uint32_t> head;   // 65,536 positions by 3-byte hash; 0xFFFFFFFF is none
    std::vector<std::uint32_t> chain;  // 131,072 previous positions, by position mod 131,072
    core::ByteSpan data;
};

enum class RefPackForm : std::uint8_t { two_byte, three_byte, four_byte };

struct RefPackMatch {
    std::uint64_t distance = 0;
    std::uint64_t length = 0;
    RefPackForm form = RefPackForm::two_byte;
    bool found = false;
};

struct RefPackCommand {
    std::uint64_t literal_count = 0;
    std::uint64_t copy_length = 0;    // 0 for the one-byte forms
    std::uint64_t copy_distance = 0;
    bool is_stop = false;
    std::uint8_t command_size = 1;    // 1 to 4
};

inline constexpr std::uint64_t refpack_max_input = 16u << 20;           // inputs must be smaller
inline constexpr std::int64_t refpack_no_slack_limit = (std::int64_t{1} << 62) - 1;

// Allocates both tables (256 KiB and 512 KiB).
Result<MatchFinder> makeMatchFinder();
void freeMatchFinder(MatchFinder& finder);

// A whole stream, header included. TooLarge for 16 MiB or more; NotInPlace when expanding it
// inside its own output buffer would need more than `slack_limit` extra bytes.
Result<core::Bytes> refpackCompress(MatchFinder& finder, core::ByteSpan input, std::int64_t slack_limit);
// The best match for position p among the positions entered so far.
RefPackMatch findBestMatch(const MatchFinder& finder, std::uint64_t p);

// The command at the start of `bytes`; UnexpectedEnd when it is missing or cut short.
Result<RefPackCommand> decodeRefPackCommand(core::ByteSpan bytes);

}  // namespace formats
