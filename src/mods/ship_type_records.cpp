#include "mods/ship_type_records.h"

#include <new>

#include "formats/names.h"
#include "mods/definitions.h"
#include "mods/game_tables.h"

namespace mods {

namespace {

// Consecutive types that share side, display, class and whether they can be targeted.
struct RecordGroup {
    std::uint32_t first;
    std::uint32_t last;
    Side side;
    Display display;
    ShipClass ship_class;
    bool targetable;
};

constexpr RecordGroup record_groups[] = {
    {0, 11, Side::friendly, Display::small, ShipClass::fighter, true},
    {12, 13, Side::friendly, Display::large, ShipClass::capital, true},
    {14, 14, Side::friendly, Display::small, ShipClass::capital, false},
    {15, 15, Side::friendly, Display::large, ShipClass::capital, true},
    {16, 16, Side::friendly, Display::small, ShipClass::capital, false},
    {17, 20, Side::friendly, Display::large, ShipClass::capital, true},
    {21, 21, Side::friendly, Display::small, ShipClass::capital, false},
    {22, 22, Side::friendly, Display::large, ShipClass::capital, true},
    {23, 23, Side::friendly, Display::small, ShipClass::support, true},
    {24, 24, Side::friendly, Display::large, ShipClass::support, true},
    {25, 26, Side::friendly, Display::small, ShipClass::support, true},
    {27, 27, Side::friendly, Display::small, ShipClass::support, false},
    {28, 28, Side::friendly, Display::large, ShipClass::support, true},
    {29, 29, Side::friendly, Display::small, ShipClass::support, true},
    {30, 30, Side::friendly, Display::large, ShipClass::support, true},
    {31, 31, Side::friendly, Display::small, ShipClass::support, true},
    {32, 33, Side::friendly, Display::large, ShipClass::support, true},
    {34, 36, Side::friendly, Display::small, ShipClass::support, false},
    {37, 37, Side::friendly, Display::large, ShipClass::support, true},
    {38, 38, Side::friendly, Display::small, ShipClass::support, false},
    {39, 44, Side::hostile, Display::small, ShipClass::fighter, true},
    {45, 45, Side::hostile, Display::small, ShipClass::support, true},
    {46, 46, Side::hostile, Display::small, ShipClass::fighter, true},
    {47, 47, Side::hostile, Display::small, ShipClass::fighter, false},
    {48, 50, Side::hostile, Display::small, ShipClass::fighter, true},
    {51, 51, Side::hostile, Display::small, ShipClass::capital, false},
    {52, 52, Side::hostile, Display::large, ShipClass::capital, true},
    {53, 53, Side::hostile, Display::small, ShipClass::capital, true},
    {54, 56, Side::hostile, Display::large, ShipClass::capital, true},
    {57, 57, Side::hostile, Display::small, ShipClass::support, true},
    {58, 63, Side::hostile, Display::large, ShipClass::support, true},
    {64, 64, Side::hostile, Display::large, ShipClass::capital, true},
    {65, 65, Side::hostile, Display::small, ShipClass::fighter, true},
    {66, 73, Side::hostile, Display::large, ShipClass::support, true},
    {74, 74, Side::friendly, Display::large, ShipClass::torpedo, false},
    {75, 76, Side::friendly, Display::large, ShipClass::other, false},
    {77, 77, Side::friendly, Display::large, ShipClass::support, true},
    {78, 91, Side::neutral, Display::small, ShipClass::debris, false},
    {92, 92, Side::hostile, Display::large, ShipClass::torpedo, true},
    {93, 93, Side::neutral, Display::large, ShipClass::other, false},
    {94, 94, Side::friendly, Display::large, ShipClass::capital, true},
    {95, 106, Side::neutral, Display::small, ShipClass::planet, false},
    {107, 108, Side::neutral, Display::large, ShipClass::capital, false},
    {109, 110, Side::hostile, Display::large, ShipClass::other, true},
    {111, 111, Side::hostile, Display::large, ShipClass::mine, true},
    {112, 112, Side::neutral, Display::large, ShipClass::other, true},
    {113, 113, Side::friendly, Display::large, ShipClass::other, true},
    {114, 115, Side::neutral, Display::large, ShipClass::capital, false},
    {116, 116, Side::neutral, Display::small, ShipClass::debris, false},
    {117, 119, Side::neutral, Display::large, ShipClass::capital, false},
    {120, 120, Side::hostile, Display::large, ShipClass::capital, true},
    {121, 127, Side::neutral, Display::large, ShipClass::capital, false},
    {128, 129, Side::hostile, Display::large, ShipClass::capital, true},
    {130, 130, Side::neutral, Display::large, ShipClass::capital, false},
    {131, 131, Side::neutral, Display::large, ShipClass::capital, true},
    {132, 132, Side::hostile, Display::large, ShipClass::capital, true},
    {133, 139, Side::neutral, Display::large, ShipClass::capital, false},
    {140, 140, Side::neutral, Display::small, ShipClass::other, false},
    {141, 141, Side::friendly, Display::large, ShipClass::other, true},
    {142, 142, Side::friendly, Display::small, ShipClass::other, true},
    {143, 143, Side::neutral, Display::large, ShipClass::capital, false},
    {144, 144, Side::hostile, Display::large, ShipClass::support, true},
    {145, 145, Side::friendly, Display::large, ShipClass::other, true},
    {146, 149, Side::hostile, Display::large, ShipClass::other, true},
    {150, 150, Side::neutral, Display::large, ShipClass::capital, false},
    {151, 152, Side::neutral, Display::small, ShipClass::debris, false},
    {153, 154, Side::hostile, Display::large, ShipClass::support, true},
    {155, 155, Side::hostile, Display::large, ShipClass::capital, true},
    {156, 156, Side::hostile, Display::large, ShipClass::support, true},
    {157, 157, Side::friendly, Display::large, ShipClass::support, false},
    {158, 160, Side::friendly, Display::large, ShipClass::support, true},
    {161, 162, Side::hostile, Display::large, ShipClass::support, true},
    {163, 164, Side::neutral, Display::large, ShipClass::capital, false},
    {165, 165, Side::hostile, Display::large, ShipClass::other, true},
    {166, 167, Side::neutral, Display::large, ShipClass::capital, false},
    {168, 168, Side::hostile, Display::large, ShipClass::other, true},
    {169, 170, Side::neutral, Display::large, ShipClass::capital, false},
    {171, 172, Side::neutral, Display::small, ShipClass::other, false},
    {173, 173, Side::neutral, Display::large, ShipClass::capital, false},
    {174, 174, Side::neutral, Display::small, ShipClass::debris, false},
    {175, 176, Side::hostile, Display::large, ShipClass::other, true},
    {177, 184, Side::hostile, Display::small, ShipClass::other, false},
    {185, 185, Side::hostile, Display::large, ShipClass::capital, true},
    {186, 187, Side::neutral, Display::large, ShipClass::capital, false},
    {188, 188, Side::friendly, Display::small, ShipClass::other, false},
    {189, 191, Side::neutral, Display::large, ShipClass::capital, false},
    {192, 194, Side::hostile, Display::large, ShipClass::capital, true},
    {195, 198, Side::neutral, Display::large, ShipClass::capital, false},
    {199, 200, Side::friendly, Display::large, ShipClass::capital, true},
    {201, 211, Side::neutral, Display::small, ShipClass::planet, false},
    {212, 214, Side::neutral, Display::small, ShipClass::other, false},
    {215, 215, Side::friendly, Display::small, ShipClass::other, true},
    {216, 216, Side::hostile, Display::small, ShipClass::other, false},
    {217, 217, Side::neutral, Display::large, ShipClass::capital, false},
    {218, 218, Side::friendly, Display::large, ShipClass::capital, true},
    {219, 222, Side::hostile, Display::large, ShipClass::capital, true},
    {223, 223, Side::friendly, Display::large, ShipClass::support, true},
    {224, 224, Side::hostile, Display::large, ShipClass::support, true},
    {225, 226, Side::hostile, Display::large, ShipClass::other, true},
    {227, 239, Side::friendly, Display::large, ShipClass::support, true},
    {240, 243, Side::neutral, Display::large, ShipClass::capital, false},
    {244, 255, Side::friendly, Display::small, ShipClass::fighter, true},
};

// The text number of each game type's name; 0 where the type has none.
constexpr std::array<std::uint16_t, 256> name_texts = {
    8, 3, 17, 16, 19, 15, 142, 141, 18, 21, 2, 1, 644, 4, 0, 156,
    0, 159, 1049, 1050, 155, 0, 143, 7, 14, 20, 1053, 0, 1054, 163, 149, 13,
    157, 148, 0, 0, 0, 158, 0, 1055, 5, 1062, 1061, 11, 1056, 1057, 1058, 0,
    1059, 1060, 1063, 0, 1064, 1066, 1071, 12, 1076, 0, 162, 1077, 10, 1078, 6, 1079,
    1074, 1080, 1081, 1082, 1083, 1084, 151, 1085, 1086, 9, 0, 0, 0, 1087, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 150, 0, 1089, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 152, 1091, 160,
    161, 1092, 0, 0, 0, 0, 0, 0, 1067, 0, 0, 0, 0, 0, 0, 0,
    1093, 1094, 0, 1095, 1096, 0, 0, 0, 0, 0, 0, 0, 0, 1120, 1097, 0,
    1098, 643, 1101, 1102, 1103, 0, 0, 0, 0, 1104, 1075, 1105, 1065, 1090, 1052, 1106,
    1051, 1108, 1110, 0, 0, 1111, 0, 0, 1112, 0, 0, 0, 0, 0, 0, 1113,
    1107, 0, 0, 0, 0, 0, 0, 0, 0, 1114, 0, 0, 0, 0, 0, 0,
    1115, 1116, 1070, 0, 0, 0, 0, 1117, 1118, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 1119, 0, 0, 1048, 1068, 1069, 1072, 1073, 1088,
    1099, 1100, 1109, 1121, 1122, 1123, 1124, 1125, 1126, 1127, 1128, 1129, 1130, 1131, 1132, 1133,
    0, 0, 0, 0, 8, 3, 17, 16, 19, 15, 142, 141, 18, 21, 2, 1,
};

constexpr std::array<ShipTypeRecord, 256> makeGameRecords() {
    std::array<ShipTypeRecord, 256> records{};
    for (const RecordGroup& g : record_groups) {
        for (std::uint32_t type = g.first; type <= g.last; ++type) {
            ShipTypeRecord& r = records[type];
            r.targetable = g.targetable;
            r.name = name_texts[type];
            r.ship_class = static_cast<std::uint16_t>(g.ship_class);
            r.side = static_cast<std::int32_t>(g.side);
            r.display = static_cast<std::uint32_t>(g.display);
        }
    }
    return records;
}

}  // namespace

const std::array<ShipTypeRecord, 256> game_ship_type_records = makeGameRecords();

std::optional<std::uint32_t> gameShipTypeLanding(std::uint32_t type) {
    if (type == 12) return static_cast<std::uint32_t>(Landing::corvell);
    if (type == 13) return static_cast<std::uint32_t>(Landing::zeruvu);
    return std::nullopt;
}

bool keepsBaseModel(const ModShipType& type) {
    const std::optional<std::string> base_model = gameShipTypeModelFile(type.base);
    const std::string_view model = fileNameOf(type.fields.model);
    return base_model && !model.empty() && formats::equalsIgnoringAsciiCase(model, *base_model);
}

Result<std::vector<ShipTypeRecord>> buildShipTypeRecords(const ModShipTypes& ship_types) {
    std::vector<ShipTypeRecord> records;
    try {
        records.reserve(game_ship_type_records.size() + ship_types.entries.size());
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    records.assign(game_ship_type_records.begin(), game_ship_type_records.end());
    for (std::uint32_t type = 0; type < records.size(); ++type) records[type].landing = gameShipTypeLanding(type);
    for (const ModShipType& mod : ship_types.entries) {
        ShipTypeRecord record = game_ship_type_records[mod.base];
        if (mod.name_text) record.name = *mod.name_text;
        if (mod.fields.landing_given) {
            record.landing.reset();
            if (mod.fields.landing) record.landing = static_cast<std::uint32_t>(*mod.fields.landing);
        } else {
            record.landing = keepsBaseModel(mod) ? gameShipTypeLanding(mod.base) : std::nullopt;
        }
        records.push_back(record);
    }
    return records;
}

}  // namespace mods
