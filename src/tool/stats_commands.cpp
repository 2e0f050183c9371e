// stats list: one of the game's stats tables (ships, guns, missiles, pilots) as a text table,
// with what the engine's fixed-size tables keep of it.

#include <fmt/format.h>

#include "formats/stats.h"
#include "tool/commands.h"
#include "tool/io.h"
#include "tool/listing.h"

namespace tool {
namespace {

// The original reads records past these two tables' ends instead of stopping.
bool readsPast(formats::StatsKind kind) {
    return kind == formats::StatsKind::guns || kind == formats::StatsKind::pilots;
}

bool equalsFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (x != b[i]) return false;
    }
    return true;
}

std::string render(const formats::StatsRecord& record, const formats::StatsField& f) {
    const core::ByteSpan r(record);
    switch (f.type) {
    case formats::StatsFieldType::f32: return fmt::format("{:.3f}", formats::statsF32(record, f.offset));
    case formats::StatsFieldType::tier: {
        const std::uint32_t v = *core::readU32le(r, f.offset);
        return v <= 2 ? fmt::format("level_{}", v) : fmt::format("{}", v);
    }
    case formats::StatsFieldType::skill: {
        static constexpr const char* names[] = {"low", "medium", "high"};
        const std::uint32_t v = *core::readU16le(r, f.offset);
        return v <= 2 ? std::string(names[v]) : fmt::format("{}", v);
    }
    case formats::StatsFieldType::u16: return fmt::format("{}", *core::readU16le(r, f.offset));
    }
    return {};
}

}  // namespace

Result<void> listStatsTable(std::string_view path, const ToolContext& ctx) {
    const std::string_view name = pathBaseName(path);
    const formats::StatsTableKind* kind = nullptr;
    for (const formats::StatsTableKind& k : formats::statsTableKinds())
        if (equalsFolded(name, k.file_name)) kind = &k;
    if (!kind) {
        ctx.err.print("{}: not one of the stats tables\n", path);
        return Error::UnknownTable;
    }
    OBR_TRY(core::Bytes file, readInputFile(std::string(path)));
    OBR_TRY(const std::vector<formats::StatsRecord> records, formats::readStatsRecords(file));
    const std::uint64_t count = records.size();
    const std::uint64_t kept = kind->game_entries;
    const bool reads_past = readsPast(kind->kind);
    ctx.out.print("{}: {} records; the engine keeps {}", kind->file_name, count, kept);
    if (count > kept) {
        if (reads_past) ctx.out.put(" but reads to the end of the file, overrunning its table");
        else ctx.out.print(" and reads no further, so records {} to {} are ignored", kept, count - 1);
    }
    ctx.out.put("\n\n   #  name                    ");
    for (const formats::StatsField& f : kind->fields) ctx.out.print(" {:>14}", f.label);
    ctx.out.put("\n");
    for (std::uint64_t i = 0; i < count; ++i) {
        const formats::StatsRecord& record = records[i];
        const std::string_view record_name = formats::statsRecordName(record);
        const bool ignored = !reads_past && i >= kept;
        // Padded byte for byte: fmt would count the name's bytes as UTF-8 characters.
        std::string line = fmt::format("{:>3}{}  ", i, ignored ? '-' : ' ');
        line.append(record_name);
        if (record_name.size() < 24) line.append(24 - record_name.size(), ' ');
        for (const formats::StatsField& f : kind->fields) line += fmt::format(" {:>14}", render(record, f));
        line += '\n';
        ctx.out.put(line);
        OBR_TRY_VOID(ctx.out.status());
    }
    if (!reads_past && count > kept) ctx.out.put("\n- marks a record the engine never loads\n");
    return ctx.out.status();
}

}  // namespace tool
