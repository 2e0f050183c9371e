// The command names in Duskfleet's Xbox executable: the table of 116-byte command records that
// starts with the record naming "PrintShipName", read with each command's arguments and
// description. Addresses are the loaded image's; the headers region wins over any section.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "core/result.h"

namespace tool {

struct XbeArgument {
    std::string_view name;
    std::uint32_t value = 0;
};

struct XbeCommand {
    std::string_view name;
    std::vector<XbeArgument> arguments;
    std::string_view description;
};

// The file's bytes and the commands whose texts are views of them; keep it whole (move only).
struct XbeCommandTable {
    core::Bytes bytes;
    std::vector<XbeCommand> commands;

    XbeCommandTable() = default;
    XbeCommandTable(XbeCommandTable&&) = default;
    XbeCommandTable& operator=(XbeCommandTable&&) = default;
};

// NotAnExecutable, NoCatalogue, BadEntry.
Result<XbeCommandTable> readXbeCommandNames(core::Bytes bytes);
// Reads the file first: its errors, StreamTooLong at 256 MiB.
Result<XbeCommandTable> readXbeCommandNames(const std::string& path);

}  // namespace tool
