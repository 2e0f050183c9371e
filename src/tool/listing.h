// Pieces of text that many commands print: counts with their nouns, byte sizes in binary units,
// extract summaries, and the names extracted files are written under.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/result.h"

namespace tool {

class OutputWriter;

// "1 file", "0 files", "2 files".
std::string countNoun(std::uint64_t n, std::string_view singular, std::string_view plural);
// "0B", "512B", "1.5KiB", "1.0MiB" ...
std::string byteSize(std::uint64_t bytes);

// "wrote <n> <noun> to <folder>\n"
void writeSampleReport(OutputWriter& out, std::uint64_t n, std::string_view singular, std::string_view plural,
                       std::string_view folder);
// "extracted <n> <noun> (<size>) to <folder>\n"
void writeExtractSummary(OutputWriter& out, std::uint64_t files, std::uint64_t bytes, std::string_view folder);
// "copied <n> <noun> with streamed audio or video as whole 2336-byte Mode 2 sectors\n"
void writeStreamedCopyNote(OutputWriter& out, std::uint64_t files);

// The last component of a path (after the last "/" or "\", trailing separators ignored).
std::string_view pathBaseName(std::string_view path);
// The path without its last component: "." when it has none, "/" for a file at the root.
std::string_view pathFolder(std::string_view path);
// A base name without its extension (cut at its last "."), unless that "." is its first byte.
std::string_view nameStem(std::string_view name);
// The stem of `path`'s base name, "_", `number` with at least three digits, and `extension`;
// NoSpaceLeft past 765 bytes.
Result<std::string> numberedOutputName(std::string_view path, std::uint64_t number, std::string_view extension);

// A name from inside an input file, made safe to print in a message: control bytes are shown
// as \xNN.
std::string printableName(std::string_view name);
// Whether every "/"-separated component of a path from inside a file can be a file name of its
// own here (core::isPlainFileName).
bool isPlainPath(std::string_view path);
// The "skipping <name>: UnsafeName" line of an entry whose name cannot be a file name here.
void writeUnsafeNameSkip(OutputWriter& out, std::string_view name);

// Names given out so far in one output folder, folded to lower case (ASCII A to Z only).
struct OutputNameSet {
    std::unordered_set<std::string> names;
    std::uint64_t suffixed = 0;
};
// The name itself when no earlier name equals it ignoring ASCII case, else the first free
// "<stem>~2<ext>", "<stem>~3<ext>" ... with the extension from the name's last ".".
std::string claimOutputName(OutputNameSet& set, std::string_view name);
// "<n> <noun> shared a name with an earlier one and got a ~N suffix\n", when n is not 0.
void writeRenamedNote(OutputWriter& out, std::uint64_t n, std::string_view singular, std::string_view plural);

}  // namespace tool
