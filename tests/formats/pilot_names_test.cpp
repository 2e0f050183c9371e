#include <gtest/gtest.h>

#include <set>

#include "formats/pilot_names.h"

using formats::pilotByName;

TEST(PilotNames, ScriptNamesMatchExactly) {
    EXPECT_EQ(pilotByName("bandit_tigers_leader"), 0);
    EXPECT_EQ(pilotByName("viper"), 7);
    EXPECT_EQ(pilotByName("mammoth_7"), 137);
    EXPECT_EQ(pilotByName("bandit"), 172);
    EXPECT_EQ(pilotByName("buccaneer_leader"), 191);
    EXPECT_FALSE(pilotByName("Viper"));
    EXPECT_FALSE(pilotByName("ego "));
    EXPECT_FALSE(pilotByName("none"));
    EXPECT_FALSE(pilotByName(""));
    std::set<std::string_view> names;
    for (const formats::PilotName& p : formats::game_pilot_names) {
        EXPECT_TRUE(names.insert(p.name).second) << p.name;
        EXPECT_EQ(pilotByName(p.name), p.number) << p.name;
    }
}
