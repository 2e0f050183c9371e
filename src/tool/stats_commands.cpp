// stats list: one of the game's stats tables (ships, guns, missiles, pilots) as a text table,
// with what the engine's fixed-size tables keep of it.
#include <algorithm>
#include <array>
#include <cstring>

#include <fmt/format.h>

#include "tool/commands.h"
#include "tool/io.h"
#include "tool/listing.h"

namespace tool {
namespace {

constexpr std::size_t record_size = 352;

enum class FieldKind { f32, tier, skill, u16 };

struct Field {
    std::uint32_t offset;
    FieldKind kind;
    const char* label;
};

struct TableKind {
    const char* file_name;
    std::uint64_t kept;
    bool reads_past;  // the engine reads records past its table instead of stopping
    std::vector<Field> fields;
};

const std::array<TableKind, 4>& tableKinds() {
    static const std::array<TableKind, 4> kinds = {{
        {"shipstats.bin", 256, false,
         {{64, FieldKind::f32, "max_speed"},        {68, FieldKind::f32, "inertia"},          {72, FieldKind::f32, "yaw_rate"},
          {76, FieldKind::f32, "yaw_inertia"},      {80, FieldKind::f32, "pitch_rate"},       {84, FieldKind::f32, "pitch_inertia"},
          {88, FieldKind::f32, "roll_rate"},        {92, FieldKind::f32, "roll_inertia"},     {96, FieldKind::f32, "shield_power"},
          {100, FieldKind::f32, "armor_class"},     {104, FieldKind::f32, "afterburner_fuel"}, {108, FieldKind::f32, "shield_recharge"},
          {112, FieldKind::f32, "gun_energy"},      {116, FieldKind::f32, "gun_recharge"},    {120, FieldKind::f32, "rounds"}}},
        {"gunstats.bin", 15, true,
         {{64, FieldKind::f32, "range"}, {68, FieldKind::f32, "speed"}, {72, FieldKind::f32, "damage.shield"},
          {76, FieldKind::f32, "damage.hull"}, {80, FieldKind::f32, "fire_rate"}, {84, FieldKind::f32, "shot_energy"}}},
        {"missilestats.bin", 11, false,
         {{64, FieldKind::f32, "speed"}, {68, FieldKind::f32, "turn_rate"}, {72, FieldKind::f32, "flight_time"},
          {76, FieldKind::f32, "damage.shield"}, {80, FieldKind::f32, "damage.hull"}, {84, FieldKind::f32, "lock_time"},
          {88, FieldKind::f32, "decoy_chance"}, {92, FieldKind::f32, "lock_range"}, {96, FieldKind::f32, "component_damage"}}},
        {"pilotstats.bin", 194, true,
         {{64, FieldKind::tier, "tier_a"}, {68, FieldKind::tier, "tier_b"}, {72, FieldKind::tier, "tier_c"}, {76, FieldKind::skill, "skill"},
          {80, FieldKind::u16, "unknown_50"}, {84, FieldKind::u16, "unknown_54"}, {88, FieldKind::u16, "unknown_58"}}},
    }};
    return kinds;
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

std::string render(const std::uint8_t* record, const Field& f) {
    const core::ByteSpan r(record, record_size);
    switch (f.kind) {
    case FieldKind::f32: {
        float v;
        std::uint32_t bits = *core::readU32le(r, f.offset);
        std::memcpy(&v, &bits, 4);
        return fmt::format("{:.3f}", v);
    }
    case FieldKind::tier: {
        const std::uint32_t v = *core::readU32le(r, f.offset);
        return v <= 2 ? fmt::format("level_{}", v) : fmt::format("{}", v);
    }
    case FieldKind::skill: {
        static constexpr const char* names[] = {"low", "medium", "high"};
        const std::uint32_t v = *core::readU16le(r, f.offset);
        return v <= 2 ? std::string(names[v]) : fmt::format("{}", v);
    }
    case FieldKind::u16: return fmt::format("{}", *core::readU16le(r, f.offset));
    }
    return {};
}

}  // namespace

Result<void> listStatsTable(std::string_view path, const ToolContext& ctx) {
    const std::string_view name = pathBaseName(path);
    const TableKind* kind = nullptr;
    for (const TableKind& k : tableKinds())
        if (equalsFolded(name, k.file_name)) kind = &k;
    if (!kind) {
        ctx.err.print("{}: not one of the stats tables\n", path);
        return Error::UnknownTable;
    }
    OBR_TRY(core::Bytes file, readInputFile(std::string(path)));
    if (file.size() % record_size != 0) return Error::Truncated;
    const std::uint64_t count = file.size() / record_size;
    ctx.out.print("{}: {} records; the engine keeps {}", kind->file_name, count, kind->kept);
    if (count > kind->kept) {
        if (kind->reads_past) ctx.out.put(" but reads to the end of the file, overrunning its table");
        else ctx.out.print(" and reads no further, so records {} to {} are ignored", kind->kept, count - 1);
    }
    ctx.out.put("\n\n   #  name                    ");
    for (const Field& f : kind->fields) ctx.out.print(" {:>14}", f.label);
    ctx.out.put("\n");
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint8_t record[record_size];
        std::memcpy(record, file.data() + i * record_size, record_size);
        const std::size_t length = static_cast<std::size_t>(std::find(record, record + 64, 0) - record);
        const bool ignored = !kind->reads_past && i >= kind->kept;
        // Padded byte for byte: fmt would count the name's bytes as UTF-8 characters.
        std::string line = fmt::format("{:>3}{}  ", i, ignored ? '-' : ' ');
        line.append(reinterpret_cast<const char*>(record), length);
        if (length < 24) line.append(24 - length, ' ');
        for (const Field& f : kind->fields) line += fmt::format(" {:>14}", render(record, f));
        line += '\n';
        ctx.out.put(line);
        OBR_TRY_VOID(ctx.out.status());
    }
    if (!kind->reads_past && count > kind->kept) ctx.out.put("\n- marks a record the engine never loads\n");
    return ctx.out.status();
}

}  // namespace tool
