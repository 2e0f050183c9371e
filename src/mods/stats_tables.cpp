#include "mods/stats_tables.h"

#include <cstring>
#include <new>
#include <string>

#include "core/log.h"
#include "formats/game_files.h"
#include "mods/game_tables.h"
#include "mods/mod_definitions.h"

namespace mods {
namespace {

// The file's game entries, zero records up to `kind`'s count, then one copy of entry base(i)
// per mods' definition.
template <class Entries, class BaseOf>
Result<std::vector<formats::StatsRecord>> buildTable(const StatsSource& source, formats::StatsKind kind,
                                                      const Entries& entries, BaseOf baseOf) {
    const formats::StatsTableKind& table = formats::statsTableKind(kind);
    // The error alone ends the run without saying which of the four tables it was.
    auto failed = [&](Error e) {
        if (e != Error::OutOfMemory) {
            core::logMessage(core::LogLevel::error, "default",
                             "can't read " + std::string(table.file_name) + ": " + std::string(core::errorName(e)));
        }
        return e;
    };
    Result<std::optional<core::Bytes>> bytes =
        formats::readGameFolderFile(source.mods, source.game_folder, table.file_name, formats::game_data_cap);
    if (!bytes) return failed(bytes.error());
    if (!*bytes) return failed(Error::FileNotFound);
    Result<std::vector<formats::StatsRecord>> read = formats::readStatsRecords(**bytes, table.game_entries);
    if (!read) return failed(read.error());
    std::vector<formats::StatsRecord> records = std::move(*read);
    records.resize(table.game_entries + entries.size(), formats::StatsRecord{});
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t base = baseOf(entries[i]);
        records[table.game_entries + i] = base < table.game_entries ? records[base] : formats::StatsRecord{};
    }
    return records;
}

}  // namespace

FaceRecord makeFaceRecord(std::uint16_t name_key, const std::array<std::string_view, 4>& films) {
    FaceRecord face;
    face.name_key = name_key;
    for (std::size_t k = 0; k < films.size(); ++k)
        if (films[k].size() < face_film_size) std::memcpy(face.films[k].data(), films[k].data(), films[k].size());
    return face;
}

Result<StatsTables> buildStatsTables(const StatsSource& source, const ModDefinitions& d) {
    try {
        StatsTables t;
        OBR_TRY(t.ships, buildTable(source, formats::StatsKind::ships, d.ship_types.entries,
                                    [](const ModShipType& e) { return std::size_t{e.base}; }));
        OBR_TRY(t.ship_types, buildShipTypeRecords(d.ship_types));
        OBR_TRY(t.guns, buildTable(source, formats::StatsKind::guns, d.guns.entries,
                                   [](const ModGun& e) { return std::size_t{e.base}; }));
        OBR_TRY(t.missiles, buildTable(source, formats::StatsKind::missiles, d.missiles.entries,
                                       [](const ModMissile& e) { return static_cast<std::size_t>(e.base); }));
        OBR_TRY(t.pilots, buildTable(source, formats::StatsKind::pilots, d.pilots.entries,
                                     [](const ModPilot& e) { return std::size_t{e.base}; }));
        t.faces.reserve(game_face_records.size() + d.pilots.entries.size());
        for (const GameFaceRecord& r : game_face_records)
            t.faces.push_back(makeFaceRecord(r.name_key, {r.talking, r.laughing, game_squadron_film, r.dying}));
        for (const ModPilot& p : d.pilots.entries) {
            const PilotFaces& f = p.faces;
            t.faces.push_back(makeFaceRecord(f.name_text_number, {f.talking, f.laughing, f.squadron, f.dying}));
        }
        return t;
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
}

}  // namespace mods
