#include "formats/refpack_pack.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace formats {
namespace {

constexpr std::uint32_t none = 0xFFFFFFFF;
constexpr std::size_t head_size = 65536;
constexpr std::size_t chain_size = 131072;
constexpr std::uint64_t max_distance = 131071;
constexpr std::uint64_t max_length = 1028;
constexpr int max_candidates = 64;

std::uint32_t hashAt(const std::uint8_t* b) {
    const std::uint32_t v = std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16;
    return (v * 0x9E3779B1u) >> 16;
}

void enter(MatchFinder& f, std::uint64_t p) {
    if (p + 3 > f.data.size()) return;
    std::uint32_t& h = f.head[hashAt(f.data.data() + p)];
    f.chain[p % chain_size] = h;
    h = static_cast<std::uint32_t>(p);
}

std::uint64_t cost(RefPackForm form) { return static_cast<std::uint64_t>(form) + 2; }
std::int64_t score(const RefPackMatch& m) { return static_cast<std::int64_t>(m.length) - static_cast<std::int64_t>(cost(m.form)); }

std::uint64_t matchLength(const std::uint8_t* a, const std::uint8_t* b, std::uint64_t limit) {
    std::uint64_t n = 0;
    while (n + 8 <= limit) {
        std::uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) return n + static_cast<std::uint64_t>(__builtin_ctzll(x ^ y) / 8);
        n += 8;
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

// The stream under construction with the in-place measure: the lowest (output - consumed).
struct Packer {
    core::Bytes out;
    core::ByteSpan in;
    std::int64_t consumed = 0;
    std::int64_t low = 0;

    void noteCommand() { low = std::min(low, static_cast<std::int64_t>(out.size()) - consumed); }

    std::uint64_t writeLiteralRuns(std::uint64_t start, std::uint64_t end) {
        while (end - start >= 4) {
            const std::uint64_t k = std::min<std::uint64_t>((end - start) & ~std::uint64_t{3}, 112);
            out.push_back(static_cast<std::uint8_t>(0xE0 + (k / 4 - 1)));
            out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(start), in.begin() + static_cast<std::ptrdiff_t>(start + k));
            start += k;
            consumed += static_cast<std::int64_t>(k);
            noteCommand();
        }
        return start;
    }

    void writeMatch(const RefPackMatch& m, std::uint64_t literals) {
        const std::uint64_t d = m.distance - 1, n = m.length, l = literals;
        switch (m.form) {
        case RefPackForm::two_byte:
            out.push_back(static_cast<std::uint8_t>(((d >> 3) & 0x60) | (n - 3) << 2 | l));
            out.push_back(static_cast<std::uint8_t>(d & 0xFF));
            break;
        case RefPackForm::three_byte:
            out.push_back(static_cast<std::uint8_t>(0x80 | (n - 4)));
            out.push_back(static_cast<std::uint8_t>(l << 6 | d >> 8));
            out.push_back(static_cast<std::uint8_t>(d & 0xFF));
            break;
        case RefPackForm::four_byte:
            out.push_back(static_cast<std::uint8_t>(0xC0 | ((d >> 16) & 1) << 4 | ((n - 5) >> 8) << 2 | l));
            out.push_back(static_cast<std::uint8_t>((d >> 8) & 0xFF));
            out.push_back(static_cast<std::uint8_t>(d & 0xFF));
            out.push_back(static_cast<std::uint8_t>((n - 5) & 0xFF));
            break;
        }
    }
};

}  // namespace

Result<MatchFinder> makeMatchFinder() try {
    MatchFinder f;
    f.head.assign(head_size, none);
    f.chain.assign(chain_size, none);
    return f;
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

void freeMatchFinder(MatchFinder& finder) {
    finder.head = {};
    finder.chain = {};
    finder.data = {};
}

RefPackMatch findBestMatch(const MatchFinder& f, std::uint64_t p) {
    RefPackMatch best;
    const std::uint64_t n_in = f.data.size();
    if (p + 3 > n_in) return best;
    const std::uint64_t limit = std::min(n_in - p, max_length);
    std::uint32_t c = f.head[hashAt(f.data.data() + p)];
    if (c == none) return best;
    for (int walked = 0; walked < max_candidates; ++walked) {
        if (c >= p) break;  // a link left by an earlier input
        const std::uint64_t d = p - c;
        if (d > max_distance) break;
        const std::uint64_t n = matchLength(f.data.data() + c, f.data.data() + p, limit);
        RefPackMatch m{d, n, RefPackForm::four_byte, false};
        if (d <= 1024) {
            m.found = n >= 3;
            m.form = n <= 10 ? RefPackForm::two_byte : n <= 67 ? RefPackForm::three_byte : RefPackForm::four_byte;
        } else if (d <= 16384) {
            m.found = n >= 4;
            m.form = n <= 67 ? RefPackForm::three_byte : RefPackForm::four_byte;
        } else {
            m.found = n >= 5;
        }
        if (m.found && (!best.found || score(m) > score(best))) best = m;
        if (n == limit) break;
        const std::uint32_t next = f.chain[c % chain_size];
        if (next >= c) break;
        c = next;
    }
    return best;
}

Result<core::Bytes> refpackCompress(MatchFinder& f, core::ByteSpan input, std::int64_t slack_limit) try {
    const std::uint64_t n_in = input.size();
    if (n_in >= refpack_max_input) return Error::TooLarge;
    if (f.head.size() != head_size || f.chain.size() != chain_size) return Error::InvalidArgument;
    Packer k;
    k.in = input;
    k.out.reserve(n_in + n_in / 8 + 16);
    k.out = {0x10, 0xFB, static_cast<std::uint8_t>(n_in >> 16), static_cast<std::uint8_t>(n_in >> 8),
             static_cast<std::uint8_t>(n_in)};
    f.data = input;
    std::fill(f.head.begin(), f.head.end(), none);

    std::uint64_t p = 0, pending = 0;
    RefPackMatch m = findBestMatch(f, 0);
    while (p < n_in) {
        enter(f, p);
        if (!m.found) {
            m = findBestMatch(f, p + 1);
            ++p;
            continue;
        }
        const RefPackMatch lazy = findBestMatch(f, p + 1);
        if (lazy.found && score(lazy) > score(m)) {
            m = lazy;
            ++p;
            continue;
        }
        const std::uint64_t r = k.writeLiteralRuns(pending, p);
        k.writeMatch(m, p - r);
        k.out.insert(k.out.end(), input.begin() + static_cast<std::ptrdiff_t>(r), input.begin() + static_cast<std::ptrdiff_t>(p));
        k.consumed += static_cast<std::int64_t>(p - r + m.length);
        k.noteCommand();
        for (std::uint64_t q = p + 1; q < p + m.length; ++q) enter(f, q);
        p += m.length;
        pending = p;
        m = findBestMatch(f, p);
    }
    const std::uint64_t r = k.writeLiteralRuns(pending, n_in);
    k.out.push_back(static_cast<std::uint8_t>(0xFC | (n_in - r)));
    k.out.insert(k.out.end(), input.begin() + static_cast<std::ptrdiff_t>(r), input.end());
    f.data = {};

    const std::int64_t grow = static_cast<std::int64_t>(k.out.size()) - static_cast<std::int64_t>(n_in);
    const std::int64_t needed = grow - std::min(k.low, grow);
    if (needed > slack_limit) return Error::NotInPlace;
    k.out.shrink_to_fit();
    return std::move(k.out);
} catch (const std::bad_alloc&) {
    f.data = {};
    return Error::OutOfMemory;
}

Result<RefPackCommand> decodeRefPackCommand(core::ByteSpan b) {
    if (b.empty()) return Error::UnexpectedEnd;
    const std::uint64_t b0 = b[0];
    RefPackCommand c;
    if (b0 < 0x80) {
        if (b.size() < 2) return Error::UnexpectedEnd;
        c = {b0 & 3, ((b0 >> 2) & 7) + 3, ((b0 & 0x60) << 3 | b[1]) + 1, false, 2};
    } else if (b0 < 0xC0) {
        if (b.size() < 3) return Error::UnexpectedEnd;
        c = {std::uint64_t{b[1]} >> 6, (b0 & 0x3F) + 4, ((std::uint64_t{b[1]} & 0x3F) << 8 | b[2]) + 1, false, 3};
    } else if (b0 < 0xE0) {
        if (b.size() < 4) return Error::UnexpectedEnd;
        c = {b0 & 3, ((b0 & 0x0C) << 6 | b[3]) + 5, ((b0 & 0x10) << 12 | std::uint64_t{b[1]} << 8 | b[2]) + 1, false, 4};
    } else if (b0 < 0xFC) {
        c = {((b0 & 0x1F) + 1) * 4, 0, 0, false, 1};
    } else {
        c = {b0 & 3, 0, 0, true, 1};
    }
    return c;
}

}  // namespace formats
