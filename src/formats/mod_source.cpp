#include "formats/mod_source.h"

#include "core/file_io.h"
#include "formats/detail_fileio.h"
#include "formats/files.h"
#include "formats/names.h"

namespace formats {
namespace {
constexpr std::uint64_t mod_file_cap = 268'435'456;
}

Result<Bytes> readSourceEntry(const ModSource& source, std::size_t index, bool raw) {
    if (index >= source.fileCount()) return Error::InvalidArgument;
    if (source.kind == ModSource::Kind::archive) {
        const HogEntry& e = source.archive.entries[index];
        return raw ? readHogMemberRaw(source.archive, e.offset, e.size) : readHogMember(source.archive, e.offset, e.size);
    }
    const std::string& name = source.file_names[index];
    // Names come from the mod's folder; one that would climb out of it is never read.
    if (!core::isSafeRelativePath(name)) return Error::BadPathName;
    auto stored = detail::readWholeFile(source.folder, name, mod_file_cap);
    if (!stored || raw || !isRefPack(*stored)) return stored;
    auto expanded = unpackRefPack(*stored);
    if (expanded) return expanded;
    if (expanded.error() == Error::OutOfMemory) return Error::OutOfMemory;
    // A loose file that merely begins like RefPack is still readable as it is.
    return stored;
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
