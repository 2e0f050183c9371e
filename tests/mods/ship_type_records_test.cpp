#include "mods/ship_type_records.h"

#include <gtest/gtest.h>

#include "mods/game_tables.h"

using namespace mods;

namespace {

ModShipType modType(std::uint32_t base, std::string model) {
    ModShipType t;
    t.base = base;
    t.has_base = true;
    t.fields.model = std::move(model);
    return t;
}

ModShipTypes tableOf(std::vector<ModShipType> entries) {
    ModShipTypes t;
    t.entries = std::move(entries);
    return t;
}

constexpr auto corvell = static_cast<std::uint32_t>(Landing::corvell);
constexpr auto zeruvu = static_cast<std::uint32_t>(Landing::zeruvu);
constexpr auto bay = static_cast<std::uint32_t>(Landing::bay);

}  // namespace

TEST(ShipTypeRecords, GameTypesKeepTheirSideClassDisplayNameAndTargeting) {
    struct Case {
        std::uint32_t type;
        ShipTypeRecord record;
    };
    const Case cases[] = {
        {0, {true, 8, 1, 0, 0, {}}},        // predator
        {12, {true, 644, 2, 0, 1, {}}},     // corvell
        {14, {false, 0, 2, 0, 0, {}}},      // alsace: no name text, not targetable
        {45, {true, 1057, 3, 1, 0, {}}},    // kamov
        {92, {true, 150, 5, 1, 1, {}}},     // russian_torpedo
        {111, {true, 160, 7, 1, 1, {}}},    // proximity_mine
        {211, {false, 0, 8, 2, 0, {}}},     // venus_lo
        {255, {true, 1, 1, 0, 0, {}}},      // t_phoenix
    };
    for (const Case& c : cases) EXPECT_EQ(game_ship_type_records[c.type], c.record) << c.type;
    for (const ShipTypeRecord& r : game_ship_type_records) EXPECT_FALSE(r.landing);
}

TEST(ShipTypeRecords, OnlyTheTwoCarriersOfTheGameLand) {
    const auto built = buildShipTypeRecords({});
    ASSERT_TRUE(built.ok());
    ASSERT_EQ(built->size(), 256u);
    for (std::uint32_t type = 0; type < 256; ++type) {
        const std::optional<std::uint32_t> expected =
            type == 12 ? std::optional(corvell) : type == 13 ? std::optional(zeruvu) : std::nullopt;
        EXPECT_EQ((*built)[type].landing, expected) << type;
    }
}

TEST(ShipTypeRecords, AModsTypeLandsLikeItsBaseOnlyWhileItKeepsTheBasesModel) {
    struct Case {
        const char* what;
        ModShipType type;
        std::optional<std::uint32_t> landing;
    };
    auto given = [](ModShipType t, std::optional<Landing> landing) {
        t.fields.landing_given = true;
        t.fields.landing = landing;
        return t;
    };
    const Case cases[] = {
        {"the Corvell's model", modType(12, "corvell.shp"), corvell},
        {"the Zeruvu's model in another case and folder", modType(13, "ships\\ZeruVu.SHP"), zeruvu},
        {"its own model", modType(12, "teapot.shp"), std::nullopt},
        {"no model", modType(13, ""), std::nullopt},
        {"the base's model without its extension", modType(13, "zeruvu"), std::nullopt},
        {"a base that isn't a carrier", modType(0, "predator.shp"), std::nullopt},
        {"a base without a model file", modType(14, "alsace.shp"), std::nullopt},
        {"Landing given", given(modType(0, "teapot.shp"), Landing::bay), bay},
        {"Landing None with the base's model", given(modType(12, "corvell.shp"), std::nullopt), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto built = buildShipTypeRecords(tableOf({c.type}));
        ASSERT_TRUE(built.ok());
        ASSERT_EQ(built->size(), 257u);
        EXPECT_EQ((*built)[256].landing, c.landing) << c.what;
    }
}

TEST(ShipTypeRecords, AModsTypeCopiesItsBaseAndTakesItsOwnNameText) {
    ModShipType named = modType(39, "haidar2.shp");
    named.name_text = 1200;
    const ModShipType unnamed = modType(54, "x.shp");
    const auto built = buildShipTypeRecords(tableOf({named, unnamed}));
    ASSERT_TRUE(built.ok());
    ASSERT_EQ(built->size(), 258u);
    ShipTypeRecord expected = game_ship_type_records[39];
    expected.name = *named.name_text;
    EXPECT_EQ((*built)[256], expected);
    EXPECT_EQ((*built)[257], game_ship_type_records[54]);  // the base's name text stays
}

TEST(ShipTypeRecords, ModelFilesAreNamedAfterTheirTypes) {
    EXPECT_EQ(gameShipTypeModelFile(13), "zeruvu.shp");
    EXPECT_EQ(gameShipTypeModelFile(244), "t_predator.shp");
    EXPECT_EQ(gameShipTypeModelFile(16), std::nullopt);
    EXPECT_EQ(gameShipTypeModelFile(256), std::nullopt);
}
