#include "tool/listing.h"

#include <fmt/format.h>

#include "core/file_io.h"
#include "tool/context.h"

namespace tool {

std::string countNoun(std::uint64_t n, std::string_view singular, std::string_view plural) {
    return fmt::format("{} {}", n, n == 1 ? singular : plural);
}

std::string byteSize(std::uint64_t bytes) {
    if (bytes < 1024) return fmt::format("{}B", bytes);
    static constexpr const char* units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB", "ZiB", "YiB"};
    int unit = -1;
    long double scale = 1;
    while (unit < 7 && static_cast<long double>(bytes) >= scale * 1024) {
        scale *= 1024;
        ++unit;
    }
    return fmt::format("{:.1f}{}", static_cast<double>(static_cast<long double>(bytes) / scale), units[unit]);
}

void writeSampleReport(OutputWriter& out, std::uint64_t n, std::string_view singular, std::string_view plural,
                       std::string_view folder) {
    out.print("wrote {} to {}\n", countNoun(n, singular, plural), folder);
}

void writeExtractSummary(OutputWriter& out, std::uint64_t files, std::uint64_t bytes, std::string_view folder) {
    out.print("extracted {} ({}) to {}\n", countNoun(files, "file", "files"), byteSize(bytes), folder);
}

void writeStreamedCopyNote(OutputWriter& out, std::uint64_t files) {
    out.print("copied {} with streamed audio or video as whole 2336-byte Mode 2 sectors\n", countNoun(files, "file", "files"));
}

std::string_view pathBaseName(std::string_view path) {
    while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
    std::size_t cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string_view pathFolder(std::string_view path) {
    const std::size_t cut = path.find_last_of("/\\");
    if (cut == std::string_view::npos) return ".";
    return path.substr(0, cut == 0 ? 1 : cut);
}

std::string_view nameStem(std::string_view name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return name;
    return name.substr(0, dot);
}

Result<std::string> numberedOutputName(std::string_view path, std::uint64_t number, std::string_view extension) {
    std::string name = fmt::format("{}_{:03}{}", nameStem(pathBaseName(path)), number, extension);
    if (name.size() > 765) return Error::NoSpaceLeft;
    return name;
}

std::string printableName(std::string_view name) {
    std::string out;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f) out += fmt::format("\\x{:02x}", c);
        else out += static_cast<char>(c);
    }
    return out;
}

bool isPlainPath(std::string_view path) {
    while (!path.empty()) {
        std::size_t slash = path.find('/');
        if (!core::isPlainFileName(path.substr(0, slash))) return false;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return true;
}

void writeUnsafeNameSkip(OutputWriter& out, std::string_view name) {
    out.print("skipping {}: {}\n", printableName(name), errorName(Error::UnsafeName));
}

namespace {

std::string foldAscii(std::string_view s) {
    std::string folded(s);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

}  // namespace

void writeRenamedNote(OutputWriter& out, std::uint64_t n, std::string_view singular, std::string_view plural) {
    if (n > 0) out.print("{} shared a name with an earlier one and got a ~N suffix\n", countNoun(n, singular, plural));
}

std::string claimOutputName(OutputNameSet& set, std::string_view name) {
    if (set.names.insert(foldAscii(name)).second) return std::string(name);
    // The extension is the last component's: a dot in a folder's name is not one.
    const std::size_t last = name.find_last_of("/\\");
    std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && last != std::string_view::npos && dot < last) dot = std::string_view::npos;
    std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
    for (std::uint64_t n = 2;; ++n) {
        std::string candidate = fmt::format("{}~{}{}", stem, n, ext);
        if (n == 2) ++set.suffixed;
        if (set.names.insert(foldAscii(candidate)).second) return candidate;
    }
}

}  // namespace tool
