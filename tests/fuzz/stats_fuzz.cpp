// Reads any bytes as each of the four stats tables: a table is whole records or refused, each
// kept record's name lies within its name field, and every listed field can be read.
#include <cstddef>
#include <cstdint>

#include "formats/stats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const core::ByteSpan file(data, size);
    for (const formats::StatsTableKind& kind : formats::statsTableKinds()) {
        auto records = formats::readStatsRecords(file, kind.game_entries);
        if (!records) continue;
        if (size % formats::stats_record_size != 0) __builtin_trap();
        if (records->size() > kind.game_entries || records->size() > size / formats::stats_record_size) __builtin_trap();
        for (const formats::StatsRecord& r : *records) {
            if (formats::statsRecordName(r).size() > formats::stats_name_size) __builtin_trap();
            for (const formats::StatsField& f : kind.fields) {
                if (f.offset + 4 > formats::stats_record_size) __builtin_trap();
                (void)formats::statsF32(r, f.offset);
            }
        }
    }
    return 0;
}
