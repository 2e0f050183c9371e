// Xbox executables for the tests: the header fields the command reader takes, one section
// with the texts and the 116-byte command records.
#pragma once
#include <string>
#include <vector>

#include "core/bytes.h"

namespace tool_test {

inline constexpr std::uint32_t xbe_base = 0x10000;
inline constexpr std::uint32_t xbe_headers = 0x400;
inline constexpr std::uint32_t xbe_section_address = 0x20000;

struct XbeRecord {
    std::string name;
    std::vector<std::string> arguments;
    std::string description;
    std::uint8_t argument_count_override = 0xFF;
};

class XbeBuilder {
public:
    // The section's data, as a virtual address of each text.
    std::uint32_t text(std::string_view s, bool nul = true) {
        const std::uint32_t at = xbe_section_address + static_cast<std::uint32_t>(data_.size());
        data_.insert(data_.end(), s.begin(), s.end());
        if (nul) data_.push_back(0);
        return at;
    }
    void align(std::size_t to, std::size_t plus = 0) {
        while (data_.size() % to != plus) data_.push_back(0);
    }
    std::uint32_t record(std::uint32_t first_word, std::uint8_t count, std::uint32_t name,
                         std::vector<std::pair<std::uint32_t, std::uint32_t>> arguments, std::uint32_t description) {
        const std::uint32_t at = xbe_section_address + static_cast<std::uint32_t>(data_.size());
        core::ByteWriter w;
        w.u32(first_word);
        w.u8(count);
        w.fill(0, 3);
        w.u32(name);
        for (std::size_t i = 0; i < 8; ++i) {
            w.u32(i < arguments.size() ? arguments[i].first : 0);
            w.u32(0);
            w.u32(i < arguments.size() ? arguments[i].second : 0);
        }
        w.u32(description);
        w.u32(0);
        const core::Bytes r = w.take();
        data_.insert(data_.end(), r.begin(), r.end());
        return at;
    }
    // A table of commands after their texts, ended by a zero record.
    void table(const std::vector<XbeRecord>& records) {
        std::vector<std::uint32_t> names, descriptions;
        std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> args;
        for (const XbeRecord& r : records) {
            names.push_back(text(r.name));
            descriptions.push_back(r.description.empty() ? 0 : text(r.description));
            args.emplace_back();
            for (std::size_t i = 0; i < r.arguments.size(); ++i) args.back().push_back({static_cast<std::uint32_t>(i + 1), text(r.arguments[i])});
        }
        align(4);
        for (std::size_t i = 0; i < records.size(); ++i) {
            const std::uint8_t count = records[i].argument_count_override != 0xFF ? records[i].argument_count_override
                                                                                  : static_cast<std::uint8_t>(records[i].arguments.size());
            record(1, count, names[i], args[i], descriptions[i]);
        }
        data_.resize(data_.size() + 116, 0);
    }
    core::Bytes build(std::uint32_t sections = 1) const {
        core::ByteWriter w;
        w.text("XBEH");
        w.fill(0, 256);
        w.u32(xbe_base);
        w.u32(xbe_headers);
        w.fill(0, 16);
        w.u32(sections);
        w.u32(xbe_base + 0x200);
        core::Bytes b = w.take();
        b.resize(0x200, 0);
        core::ByteWriter s;
        s.u32(0);
        s.u32(xbe_section_address);
        s.u32(static_cast<std::uint32_t>(data_.size()));
        s.u32(xbe_headers);
        s.u32(static_cast<std::uint32_t>(data_.size()));
        s.fill(0, 36);
        const core::Bytes header = s.take();
        if (sections) b.insert(b.end(), header.begin(), header.end());
        b.resize(xbe_headers, 0);
        b.insert(b.end(), data_.begin(), data_.end());
        return b;
    }
    core::Bytes& data() { return data_; }

private:
    core::Bytes data_;
};

}  // namespace tool_test
