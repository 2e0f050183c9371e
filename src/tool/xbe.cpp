#include "tool/xbe.h"

#include <algorithm>
#include <new>

#include "formats/mission_file.h"
#include "tool/io.h"

namespace tool {

using formats::fieldU32;

namespace {

constexpr std::size_t header_bytes = 292;
constexpr std::size_t section_header_size = 56;
constexpr std::size_t record_size = 116;
constexpr std::size_t max_text = 256;
constexpr std::string_view first_command{"PrintShipName\0", 14};

struct Section {
    std::uint32_t virtual_address, virtual_size, raw_address, raw_size;
};

struct XbeImage {
    core::ByteSpan file;
    std::uint32_t base = 0, headers_size = 0;
    std::vector<Section> sections;

    // The file bytes an address maps to, up to the end of its region or of the file.
    std::optional<core::ByteSpan> map(std::uint32_t a) const {
        if (a >= base && a - base < headers_size) {
            const std::uint64_t at = a - base;
            if (at >= file.size()) return std::nullopt;
            return file.subspan(at, std::min<std::uint64_t>(headers_size - at, file.size() - at));
        }
        for (const Section& s : sections) {
            if (s.virtual_address > a || a - s.virtual_address >= std::min(s.virtual_size, s.raw_size)) continue;
            const std::uint64_t at = std::uint64_t{s.raw_address} + (a - s.virtual_address);
            if (at >= file.size()) return std::nullopt;
            const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{s.raw_address} + s.raw_size, file.size());
            return file.subspan(at, end - at);
        }
        return std::nullopt;
    }
};

Result<std::string_view> readXbeAddress(const XbeImage& image, std::uint32_t address) {
    if (address == 0) return std::string_view();
    const std::optional<core::ByteSpan> bytes = image.map(address);
    if (!bytes || bytes->empty()) return Error::BadEntry;
    const std::string_view text = core::asText(bytes->first(std::min(bytes->size(), max_text + 1)));
    const std::size_t nul = text.find('\0');
    if (nul == std::string_view::npos) return Error::BadEntry;
    return text.substr(0, nul);
}

Result<XbeImage> readImage(core::ByteSpan file) {
    if (file.size() < header_bytes || core::asText(file.first(4)) != "XBEH") return Error::NotAnExecutable;
    XbeImage image;
    image.file = file;
    image.base = fieldU32(file, 260);
    image.headers_size = fieldU32(file, 264);
    const std::uint32_t count = fieldU32(file, 284);
    const std::uint32_t table = fieldU32(file, 288);
    if (table < image.base) return Error::NotAnExecutable;
    const std::uint64_t at = table - image.base;
    if (at > file.size() || std::uint64_t{count} * section_header_size > file.size() - at) return Error::NotAnExecutable;
    image.sections.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const core::ByteSpan h = file.subspan(at + i * section_header_size, section_header_size);
        image.sections.push_back({fieldU32(h, 4), fieldU32(h, 8), fieldU32(h, 12), fieldU32(h, 16)});
    }
    return image;
}

core::ByteSpan rawData(const XbeImage& image, const Section& s) {
    if (s.raw_address > image.file.size()) return {};
    return image.file.subspan(s.raw_address, std::min<std::uint64_t>(s.raw_size, image.file.size() - s.raw_address));
}

Result<std::uint32_t> findFirstRecord(const XbeImage& image) {
    std::optional<std::uint32_t> name;
    for (const Section& s : image.sections) {
        const std::string_view raw = core::asText(rawData(image, s));
        const std::size_t hit = raw.find(first_command);
        if (hit == std::string_view::npos) continue;
        name = s.virtual_address + static_cast<std::uint32_t>(hit);
        break;
    }
    if (!name) return Error::NoCatalogue;
    for (const Section& s : image.sections) {
        const std::optional<core::ByteSpan> bytes = image.map(s.virtual_address);
        if (!bytes || bytes->size() < record_size) continue;
        for (std::size_t o = 0; o + record_size <= bytes->size(); o += 4) {
            const core::ByteSpan r = bytes->subspan(o, record_size);
            if (fieldU32(r, 8) == *name && fieldU32(r, 0) != 0 && r[4] < 9) return s.virtual_address + static_cast<std::uint32_t>(o);
        }
    }
    return Error::NoCatalogue;
}

}  // namespace

Result<XbeCommandTable> readXbeCommandNames(core::Bytes bytes) try {
    XbeCommandTable table;
    table.bytes = std::move(bytes);
    OBR_TRY(XbeImage image, readImage(table.bytes));
    if (image.sections.empty()) return Error::NoCatalogue;
    OBR_TRY(std::uint32_t address, findFirstRecord(image));
    for (;; address += record_size) {
        const std::optional<core::ByteSpan> bytes = image.map(address);
        if (!bytes || bytes->size() < record_size) return Error::BadEntry;
        const core::ByteSpan r = bytes->first(record_size);
        if (fieldU32(r, 0) == 0) return table;
        const std::uint8_t arguments = r[4];
        if (arguments > 8) return Error::BadEntry;
        XbeCommand command;
        for (std::size_t i = 0; i < arguments; ++i) {
            OBR_TRY(std::string_view name, readXbeAddress(image, fieldU32(r, 20 + 12 * i)));
            command.arguments.push_back({name, fieldU32(r, 12 + 12 * i)});
        }
        OBR_TRY(command.name, readXbeAddress(image, fieldU32(r, 8)));
        OBR_TRY(command.description, readXbeAddress(image, fieldU32(r, 108)));
        table.commands.push_back(std::move(command));
    }
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

Result<XbeCommandTable> readXbeCommandNames(const std::string& path) {
    OBR_TRY(core::Bytes bytes, readInputFile(path));
    return readXbeCommandNames(std::move(bytes));
}

}  // namespace tool
