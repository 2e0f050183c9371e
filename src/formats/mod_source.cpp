#include "formats/mod_source.h"

#include <algorithm>
#include <cstdint>

#include "core/file_io.h"
#include "formats/detail_fileio.h"
#include "formats/files.h"
#include "formats/names.h"

namespace formats {
namespace {
constexpr std::uint64_t mod_file_cap = 268'435'456;
constexpr std::uint64_t no_cap = UINT64_MAX;

// File `index` of `source`, refused as StreamTooLong when it holds `cap` bytes or more, stored or
// expanded, before anything is allocated for it.
Result<Bytes> readEntry(const ModSource& source, std::size_t index, bool raw, std::uint64_t cap) {
    if (index >= source.fileCount()) return Error::InvalidArgument;
    if (source.kind == ModSource::Kind::archive) {
        const HogEntry& e = source.archive.entries[index];
        if (e.size >= cap) return Error::StreamTooLong;
        auto stored = readHogMemberRaw(source.archive, e.offset, e.size);
        if (!stored || raw || !isRefPack(*stored)) return stored;
        if (refPackExpandedSize(*stored) >= cap) return Error::StreamTooLong;
        return unpackRefPack(*stored);
    }
    const std::string& name = source.file_names[index];
    // Names come from the mod's folder; one that would climb out of it is never read.
    if (!core::isSafeRelativePath(name)) return Error::BadPathName;
    auto stored = detail::readWholeFile(source.folder, name, std::min(cap, mod_file_cap));
    if (!stored || raw || !isRefPack(*stored)) return stored;
    if (refPackExpandedSize(*stored) >= cap) return Error::StreamTooLong;
    auto expanded = unpackRefPack(*stored);
    if (expanded) return expanded;
    if (expanded.error() == Error::OutOfMemory) return Error::OutOfMemory;
    // A loose file that merely begins like RefPack is still readable as it is.
    return stored;
}

}  // namespace

Result<Bytes> readSourceEntry(const ModSource& source, std::size_t index, bool raw) {
    return readEntry(source, index, raw, no_cap);
}

Result<Bytes> readSourceEntryUnder(const ModSource& source, std::size_t index, std::uint64_t cap) {
    return readEntry(source, index, false, cap);
}

Result<std::optional<Bytes>> readSourceFile(const ModSource& source, std::string_view name) {
    const std::size_t count = source.fileCount();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& file =
            source.kind == ModSource::Kind::folder ? source.file_names[i] : source.archive.entries[i].name;
        if (!equalsIgnoringAsciiCase(file, name)) continue;
        auto bytes = readSourceEntry(source, i, false);
        if (!bytes) return bytes.error();
        return std::optional<Bytes>(std::move(*bytes));
    }
    return std::optional<Bytes>();
}

}  // namespace formats
