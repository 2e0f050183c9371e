#include "startup/ship_option.h"

#include <gtest/gtest.h>

#include "support/log_capture.h"

namespace {

mods::ModShipTypes shipTypes(std::size_t count) {
    mods::ModShipTypes table;
    for (std::size_t i = 0; i < count; ++i) {
        mods::ModShipType t;
        t.head.name = "teapot:teapot" + (i ? std::to_string(i) : std::string());
        t.head.mod = "teapot.hog";
        table.entries.push_back(std::move(t));
    }
    return table;
}

}  // namespace

TEST(ParseShipOption, AcceptsShipTypesThePlayerCanBeBuiltOf) {
    struct Case {
        std::string_view text;
        std::size_t mod_types;
        std::optional<std::uint16_t> type;
    };
    const Case cases[] = {
        {"0", 0, 0},          {"predator", 0, 0},     {"0x0", 0, 0},          {"+0b1_1", 0, 3},
        {"t_phoenix", 0, 255}, {"TEAPOT:Teapot", 1, 256}, {"256", 1, 256},       {"0x101", 2, 257},
        {"Predator", 0, std::nullopt}, {"teapot", 1, std::nullopt}, {"14", 0, std::nullopt},
        {"sun_marker", 0, std::nullopt}, {" 0", 0, std::nullopt}, {"256", 0, std::nullopt},
        {"300", 2, std::nullopt},     {"-0", 0, std::nullopt},   {"65536", 0, std::nullopt},
        {"", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " with " + std::to_string(c.mod_types));
        test_support::LogCapture log;
        const Result<std::uint16_t> type = startup::parseShipOption(c.text, shipTypes(c.mod_types));
        if (c.type) {
            ASSERT_TRUE(type.ok());
            EXPECT_EQ(*type, *c.type);
            EXPECT_EQ(log.text(), "");
        } else {
            EXPECT_EQ(type.error(), Error::UnknownShip);
            EXPECT_EQ(log.text(), "error: --ship takes a ship type's number or name, such as 0 or predator, not '" +
                                      std::string(c.text) + "'\n");
        }
    }
}
