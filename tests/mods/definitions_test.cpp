#include "mods/mod_definitions.h"

#include <functional>

#include <gtest/gtest.h>

#include "../formats/fixtures.h"
#include "formats/hog.h"
#include "formats/mod_source.h"
#include "mods/game_tables.h"
#include "mods/ship_type_catalog.h"
#include "support/log_capture.h"

using namespace mods;
using test_support::LogCapture;

namespace {

// Mods made of a name, a mod.ini text and, for some, an archive of files.
struct TestMods {
    struct One {
        std::string name;
        std::string ini;
        formats::ModSource files;
    };
    std::vector<One> list;

    TestMods&& add(std::string name, std::string ini, std::vector<fixtures::HogMember> files = {}) && {
        One one{std::move(name), std::move(ini), {}};
        if (!files.empty()) {
            one.files.kind = formats::ModSource::Kind::archive;
            one.files.archive = std::move(*formats::openHogArchive(formats::memoryStorage(fixtures::buildHog(files))));
        }
        list.push_back(std::move(one));
        return std::move(*this);
    }
    std::vector<DefinitionMod> view() const {
        std::vector<DefinitionMod> out;
        for (const One& m : list) out.push_back(DefinitionMod{m.name, m.ini, &m.files});
        return out;
    }
};

// The warnings of scope mods, without their prefix.
std::vector<std::string> warnings(const LogCapture& log) {
    std::vector<std::string> out;
    constexpr std::string_view prefix = "warning(mods): ";
    for (const std::string& line : log.lines())
        if (line.starts_with(prefix)) out.push_back(line.substr(prefix.size()));
    return out;
}

using Strings = std::vector<std::string>;

template <class Entry>
std::vector<std::string> names(const DefinitionTable<Entry>& table) {
    std::vector<std::string> out;
    for (const Entry& e : table.entries) out.push_back(e.head.name);
    return out;
}

bool acceptsAnyWave(core::ByteSpan) { return true; }
bool refusesEveryWave(core::ByteSpan) { return false; }

ModDefinitions read(const TestMods& mods, WaveCheck check = acceptsAnyWave) {
    const std::vector<DefinitionMod> view = mods.view();
    Result<ModDefinitions> d = readModDefinitions(view, check);
    EXPECT_TRUE(d.ok());
    return d ? std::move(*d) : ModDefinitions{};
}

}  // namespace

TEST(DefinitionNumbers, LocalNumbersFollowTheWholeNumberSyntaxAndTheKindsRange) {
    struct Case {
        std::string_view list;  // the list section with one own definition "x"
        std::string value;
        std::optional<std::uint32_t> local;
        std::string warning;
    };
    const Case cases[] = {
        {"GameVariables", "0x26", 38, ""},
        {"GameVariables", "+3_8", 38, ""},
        {"GameVariables", "0b100110", 38, ""},
        {"GameVariables", "0O46", 38, ""},
        {"GameVariables", "37", std::nullopt,
         "M: mod.ini: the game variable 'x' gives its missions the number 37, which isn't from 38 to 255"},
        {"GameVariables", "forty", std::nullopt,
         "M: mod.ini: the game variable 'x' gives its missions the number forty, which isn't from 38 to 255"},
        {"GameVariables", "_38", std::nullopt,
         "M: mod.ini: the game variable 'x' gives its missions the number _38, which isn't from 38 to 255"},
        {"Pilots", "0xC2", 194, ""},
        {"Pilots", "255", std::nullopt,
         "M: mod.ini: the pilot 'x' gives its missions the number 255, which isn't from 194 to 254"},
        {"Pilots", "194.0", std::nullopt,
         "M: mod.ini: the pilot 'x' gives its missions the number 194.0, which isn't from 194 to 254"},
        {"Pilots", "-194", std::nullopt,
         "M: mod.ini: the pilot 'x' gives its missions the number -194, which isn't from 194 to 254"},
        {"Missiles", "255", 255, ""},
        {"Missiles", "10", std::nullopt,
         "M: mod.ini: the missile 'x' gives its models' hardpoints the number 10, which isn't from 11 to 255"},
        {"Guns", "255", 255, ""},
        {"Guns", "15", std::nullopt,
         "M: mod.ini: the gun 'x' gives its models' muzzles the number 15, which isn't from 16 to 255"},
        {"ShipTypes", "0x12C", 300, ""},
        {"ShipTypes", "three hundred", std::nullopt,
         "M: mod.ini: the ship type 'x' gives its missions the number three hundred, which isn't from 256 to 987"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " " + c.value);
        const std::string ini = "[" + std::string(c.list) + "]\nx = " + c.value +
                                "\n[Pilot x]\nBase=0\n[Missile x]\nBase=0\n[Gun x]\nBase=1\n[ShipType x]\nModel=a.shp\n";
        LogCapture log;
        const ModDefinitions d = read(TestMods().add("M", ini));
        std::optional<std::uint32_t> local;
        std::size_t count = 0;
        auto take = [&](const auto& table) {
            count += table.entries.size();
            if (!table.entries.empty()) local = table.entries[0].head.local;
        };
        take(d.game_variables), take(d.pilots), take(d.missiles), take(d.guns), take(d.ship_types);
        EXPECT_EQ(count, c.local ? 1u : 0u);
        EXPECT_EQ(local, c.local);
        EXPECT_EQ(warnings(log), c.warning.empty() ? Strings{} : Strings{c.warning});
    }
}

TEST(DefinitionNumbers, AModsNumbersAreItsOwnAndTheDefinitionsAreSearchedBeforeTheClaims) {
    LogCapture log;
    const ModDefinitions d = read(TestMods()
                                      .add("Base", "[Pilots]\nace=\n[Pilot ace]\nBase=1\n")
                                      .add("A", "[Mod]\nRequires=Base\n[Pilots]\none=200\nbase:ace=200\ntwo=200\n"
                                                "three=\n[Pilot one]\nBase=2\n[Pilot two]\nBase=3\n[Pilot three]\nBase=4\n")
                                      .add("B", "[Pilots]\none=200\n[Pilot one]\nBase=5\n"));
    EXPECT_EQ(names(d.pilots), (Strings{"Base:ace", "A:one", "A:three", "B:one"}));
    EXPECT_EQ(d.pilots.entries[1].head.local, 200u);
    EXPECT_EQ(d.pilots.entries[2].head.local, std::nullopt);  // no number: still in, never conflicts
    EXPECT_EQ(d.pilots.entries[3].head.local, 200u);
    EXPECT_EQ(warnings(log), (Strings{"A: mod.ini: the pilot 'base:ace' gives its missions the same number as 'one'",
                                      "A: mod.ini: the pilot 'two' gives its missions the same number as 'one'"}));
}

TEST(DefinitionLists, UsesNeedRequiresAnOwnerThatLoadedEarlierAndANumber) {
    LogCapture log;
    const ModDefinitions d = read(
        TestMods()
            .add("early.hog", "[GameVariables]\nflag=40\n")
            .add("user", "[Mod]\nRequires = other ,  EARLY \n[GameVariables]\nearly:flag = 50\nEARLY:FLAG = 51\n"
                         "late:flag = 52\nnobody:flag = 53\nearly:none = 54\nearly.hog:flag = 55\n:x = 56\n")
            .add("user2", "[Mod]\nRequires=early,late\n[GameVariables]\nearly:flag=\nlate:flag=60\n")
            .add("late", "[GameVariables]\nflag=40\n"));
    EXPECT_EQ(names(d.game_variables), (Strings{"early:flag", "late:flag"}));
    ASSERT_EQ(d.game_variables.claims.size(), 1u);
    const DefinitionClaim& claim = d.game_variables.claims[0];
    EXPECT_EQ(claim.name, "early:flag");
    EXPECT_EQ(claim.mod, "user");
    EXPECT_EQ(claim.number, 50u);
    EXPECT_EQ(claim.table_number, 64u);
    EXPECT_EQ(warnings(log),
              (Strings{
                  "user: mod.ini: the game variable 'EARLY:FLAG' gives its missions the same number as 'early:flag'",
                  "user: mod.ini: the game variable 'late:flag' is another mod's, and Requires doesn't list 'late'",
                  "user: mod.ini: the game variable 'nobody:flag' is another mod's, and Requires doesn't list 'nobody'",
                  "user: mod.ini: the game variable 'early:none' isn't one that 'early' adds",
                  "user: mod.ini: the game variable 'early.hog:flag' is another mod's, and Requires doesn't list "
                  "'early.hog'",
                  "user: mod.ini: the game variable ':x' is another mod's, and Requires doesn't list ''",
                  "user2: mod.ini: the game variable 'early:flag' needs the number its missions use for it",
                  "user2: mod.ini: the game variable 'late:flag' isn't one that 'late' adds",
              }));
}

TEST(DefinitionLists, NamesAreCheckedAndDuplicatesFoundByCaseAndByTheHogEnding) {
    LogCapture log;
    const ModDefinitions d = read(TestMods()
                                      .add("fleet.hog", "[Missiles]\nViper=\nVIPER=\nmy missile=\n=\n\tTab=\nno equals\n"
                                                        "#note = x y\n[Missile viper]\nBase=0\n[Missile tab]\nBase=1\n"
                                                        "[Missiles]\nlater=\n[Missile later]\nBase=1\n")
                                      .add("fleet", "[Missiles]\nviper=\n[Missile viper]\nBase=2\n")
                                      .add(".hog", "[Missiles]\nv=\n[Missile v]\nBase=2\n"));
    EXPECT_EQ(names(d.missiles), (Strings{"fleet:Viper", "fleet:Tab", ".hog:v"}));
    EXPECT_EQ(warnings(log), (Strings{"fleet.hog: mod.ini: the missile 'VIPER' is listed twice",
                                      "fleet.hog: mod.ini: the missile 'my missile' needs a name without spaces or colons",
                                      "fleet.hog: mod.ini: the missile '' needs a name without spaces or colons",
                                      "fleet.hog: mod.ini: the missile '#note' needs a Base in [Missile #note]",
                                      "fleet: mod.ini: the missile 'viper' is listed twice"}));
}

TEST(DefinitionLists, EachKindHoldsItsCapacityAndLeavesTheRestOutWithOneMessage) {
    struct Case {
        std::string_view list, section, fields, kind;
        std::size_t capacity;
        std::function<std::size_t(const ModDefinitions&)> count;
    };
    const Case cases[] = {
        {"Guns", "Gun", "Base=1", "guns", 240, [](const ModDefinitions& d) { return d.guns.entries.size(); }},
        {"Missiles", "Missile", "Base=1", "missiles", 245, [](const ModDefinitions& d) { return d.missiles.entries.size(); }},
        {"Pilots", "Pilot", "Base=1", "pilots", 61, [](const ModDefinitions& d) { return d.pilots.entries.size(); }},
        {"ShipTypes", "ShipType", "Model=a.shp", "ship types", 732,
         [](const ModDefinitions& d) { return d.ship_types.entries.size(); }},
        {"GameVariables", "GameVariable", "", "game variables", 192,
         [](const ModDefinitions& d) { return d.game_variables.entries.size(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        for (const std::size_t over : {0, 1}) {
            // The first mod fills the table but for one; the second adds two more and uses one.
            std::string first = "[" + std::string(c.list) + "]\n", sections;
            for (std::size_t i = 0; i + 1 < c.capacity; ++i) {
                first += "d" + std::to_string(i) + "=\n";
                sections += "[" + std::string(c.section) + " d" + std::to_string(i) + "]\n" + std::string(c.fields) + "\n";
            }
            std::string second = "[Mod]\nRequires=a\n[" + std::string(c.list) + "]\nlast=\n";
            if (over) second += "more=\nmore2=\n";
            second += "a:d0=255\n[" + std::string(c.section) + " last]\n" + std::string(c.fields) + "\n[" +
                      std::string(c.section) + " more]\n" + std::string(c.fields) + "\n";
            LogCapture log;
            const ModDefinitions d = read(TestMods().add("a", first + sections).add("b", second + "[x]\n" +
                                                                                       "[" + std::string(c.section) +
                                                                                       " more2]\n" + std::string(c.fields)));
            EXPECT_EQ(c.count(d), c.capacity);
            const Strings expected =
                over ? Strings{"b: mod.ini: more than " + std::to_string(c.capacity) + " of the mods' " + std::string(c.kind) +
                               ", so the rest are left out"}
                     : Strings{};
            // The use after the full table is still read; the pilots' range ends at 254.
            std::vector<std::string> seen = warnings(log);
            if (c.list == "Pilots") {
                ASSERT_FALSE(seen.empty());
                EXPECT_EQ(seen.back(), "b: mod.ini: the pilot 'a:d0' gives its missions the number 255, which isn't from 194 to 254");
                seen.pop_back();
            } else if (c.list == "ShipTypes") {
                ASSERT_FALSE(seen.empty());
                seen.pop_back();
            } else {
                EXPECT_EQ(c.list == "GameVariables" ? d.game_variables.claims.size()
                          : c.list == "Guns"        ? d.guns.claims.size()
                                                    : d.missiles.claims.size(),
                          1u);
            }
            EXPECT_EQ(seen, expected);
        }
    }
}

TEST(GameVariables, StartAttemptAndSavedAreCheckedInOrder) {
    struct Case {
        std::string section;
        std::optional<ModGameVariable> expected;
        std::string warning;
    };
    auto variable = [](std::int32_t start, std::optional<std::int32_t> attempt, bool saved) {
        ModGameVariable v;
        v.start = start, v.attempt = attempt, v.saved = saved;
        return v;
    };
    const Case cases[] = {
        {"", variable(0, std::nullopt, true), ""},
        {"[GameVariable v]\nStart=-2147483648\nAttempt=0x10\nSaved= OFF \n", variable(INT32_MIN, 16, false), ""},
        {"[GameVariable v]\nStart=\n", std::nullopt,
         "the game variable 'v' gives Start the value '', which isn't a whole number from -2147483648 to 2147483647"},
        {"[GameVariable v]\nStart=2147483648\n", std::nullopt,
         "the game variable 'v' gives Start the value '2147483648', which isn't a whole number from -2147483648 to "
         "2147483647"},
        {"[GameVariable v]\nStart=x\nAttempt=y\nSaved=z\n", std::nullopt,
         "the game variable 'v' gives Start the value 'x', which isn't a whole number from -2147483648 to 2147483647"},
        {"[GameVariable v]\nAttempt=1.5\n", std::nullopt,
         "the game variable 'v' gives Attempt the value '1.5', which isn't a whole number from -2147483648 to 2147483647"},
        {"[GameVariable v]\nSaved=y\n", std::nullopt, "the game variable 'v' gives Saved the value 'y', which isn't yes or no"},
        {"[GameVariable v]\nSaved=\n", std::nullopt, "the game variable 'v' gives Saved the value '', which isn't yes or no"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        LogCapture log;
        const ModDefinitions d = read(TestMods().add("M", "[GameVariables]\nv=40\n" + c.section));
        ASSERT_EQ(d.game_variables.entries.size(), c.expected ? 1u : 0u);
        if (c.expected) {
            const ModGameVariable& v = d.game_variables.entries[0];
            EXPECT_EQ(v.start, c.expected->start);
            EXPECT_EQ(v.attempt, c.expected->attempt);
            EXPECT_EQ(v.saved, c.expected->saved);
        }
        EXPECT_EQ(warnings(log), c.warning.empty() ? Strings{} : Strings{"M: mod.ini: " + c.warning});
    }
}

TEST(GameVariables, SettingsHoldTheGamesBuiltInValuesThenTheMods) {
    const ModDefinitions d = read(TestMods().add("M", "[GameVariables]\na=\nb=\n[GameVariable a]\nStart=7\nAttempt=2\n"
                                                      "[GameVariable b]\nSaved=no\n"));
    const GameVariableSettings s = buildGameVariableSettings(d.game_variables);
    EXPECT_EQ(s[5].start, 1);
    EXPECT_TRUE(s[5].saved);
    EXPECT_EQ(s[0].start, 0);
    EXPECT_EQ(s[0].attempt, 0);
    EXPECT_EQ(s[33].start, std::nullopt);
    EXPECT_EQ(s[34].attempt, 0);
    EXPECT_TRUE(s[34].saved);
    EXPECT_FALSE(s[35].saved);
    EXPECT_EQ(s[64].start, 7);
    EXPECT_EQ(s[64].attempt, 2);
    EXPECT_TRUE(s[64].saved);
    EXPECT_EQ(s[65].start, 0);
    EXPECT_FALSE(s[65].saved);
    EXPECT_EQ(s[66].start, std::nullopt);
    EXPECT_FALSE(s[66].saved);
}

TEST(ShipTypes, FieldsAreReadAndTheFirstBadValueLeavesTheTypeOut) {
    struct Case {
        std::string section;  // the keys of [ShipType t] beside Model
        std::string warning;  // after "M: mod.ini: the ship type 't' "
        std::function<void(const ModShipType&)> check;
    };
    const Case cases[] = {
        {"Model=models\\teapot.shp\nWingIcon=icons/teapot.wing.png\nWireFrame=.png\nCockpit=a/b/pit.shp\n", "",
         [](const ModShipType& t) {
             EXPECT_EQ(t.fields.model, "teapot.shp");
             EXPECT_EQ(t.fields.wing_icon, "teapot.wing");
             EXPECT_EQ(t.fields.wire_frame, ".png");
             EXPECT_EQ(t.fields.cockpit, "pit.shp");
             EXPECT_FALSE(t.has_base);
             EXPECT_EQ(t.base, 0u);
         }},
        {"Model=\nTier=0x3\nClass=Heavy\nAccess=PLATINUM\nCrew=0xff\nLanding=None\nBlindFire=ON\nSpectralShields=0\n", "",
         [](const ModShipType& t) {
             EXPECT_EQ(t.fields.model, "");
             EXPECT_EQ(t.fields.tier, 3);
             EXPECT_EQ(t.fields.weight_class, WeightClass::heavy);
             EXPECT_EQ(t.fields.access, AccessLevel::platinum);
             EXPECT_EQ(t.fields.crew, 255);
             EXPECT_TRUE(t.fields.landing_given);
             EXPECT_EQ(t.fields.landing, std::nullopt);
             EXPECT_EQ(t.fields.blind_fire, true);
             EXPECT_EQ(t.fields.spectral_shields, false);
         }},
        {"Model=a\nTier=-0\nClass=5\nLanding=3\nBase= Predator \nName=\n", "",
         [](const ModShipType& t) {
             EXPECT_EQ(t.fields.tier, 0);
             EXPECT_EQ(t.fields.weight_class, WeightClass::advanced_heavy);
             EXPECT_EQ(t.fields.landing, Landing::badanov);
             EXPECT_TRUE(t.has_base);
             EXPECT_EQ(t.display_name, "");
         }},
        {"Tier=9\n", "needs a Model in [ShipType t]", nullptr},
        {"Model=a\nTier=4\nClass=0\n", "gives Tier the value '4', which isn't a whole number from 0 to 3", nullptr},
        {"Model=a\nTier=_1\n", "gives Tier the value '_1', which isn't a whole number from 0 to 3", nullptr},
        {"Model=a\nTier=\n", "gives Tier the value '', which isn't a whole number from 0 to 3", nullptr},
        {"Model=a\nBlindFire=\n", "gives BlindFire the value '', which isn't yes or no", nullptr},
        {"Model=a\nClass=8\n",
         "gives Class the value '8', which isn't one of light, light_medium, medium, heavy, advanced_heavy, "
         "prototype_medium, prototype_light",
         nullptr},
        {"Model=a\nAccess=tin\n", "gives Access the value 'tin', which isn't one of bronze, silver, gold, platinum", nullptr},
        {"Model=a\nCrew=256\n", "gives Crew the value '256', which isn't a whole number from 0 to 255", nullptr},
        {"Model=a\nLanding=4\n", "gives Landing the value '4', which isn't one of zeruvu, corvell, bay, badanov", nullptr},
        {"Model=a\nBase=300\n", "has the base '300', which isn't one of the game's", nullptr},
        {"Model=a\nBase=sun_marker\n", "has the base 'sun_marker', which isn't one of the game's", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        LogCapture log;
        const ModDefinitions d = read(TestMods().add("M", "[ShipTypes]\nt=\n[ShipType t]\n" + c.section));
        ASSERT_EQ(d.ship_types.entries.size(), c.check ? 1u : 0u);
        if (c.check) c.check(d.ship_types.entries[0]);
        EXPECT_EQ(warnings(log), c.warning.empty() ? Strings{} : Strings{"M: mod.ini: the ship type 't' " + c.warning});
    }
}

TEST(ShipTypes, KeysThatNeedACockpitAreReportedForShipsThePlayerCantFly) {
    LogCapture log;
    const ModDefinitions d = read(TestMods().add(
        "M", "[ShipTypes]\nfighter=\ncarrier=\n[ShipType fighter]\nModel=a\nBase=mirage\nBlindFire=yes\n"
             "[ShipType carrier]\nModel=a\nBase=corvell\nSpectralShields=no\nWireFrame=w\n"));
    EXPECT_EQ(d.ship_types.entries.size(), 2u);
    EXPECT_EQ(warnings(log),
              (Strings{"M: mod.ini: the ship type 'carrier' gives WireFrame, which a ship the player can't fly uses only "
                       "with a Cockpit",
                       "M: mod.ini: the ship type 'carrier' gives SpectralShields, which a ship the player can't fly uses "
                       "only with a Cockpit"}));
}

TEST(ShipTypes, GunsAndMissilesNameTheGamesOrTheModsWeapons) {
    auto mods = [](const std::string& teapot_types) {
        return TestMods()
            .add("other", "[Missiles]\nstinger=\n[Missile stinger]\nBase=1\n[Guns]\nzap=\n[Gun zap]\nBase=2\n")
            .add("teapot.hog", "[Missiles]\nstinger=\n11=\n[Missile stinger]\nBase=1\n[Missile 11]\nBase=1\n"
                               "[Guns]\nzap=\n[Gun zap]\nBase=3\n" + teapot_types);
    };
    const ModDefinitions d = read(mods(""));
    struct Case {
        std::string_view value;
        std::optional<std::uint32_t> missile;
        std::optional<std::uint32_t> gun;
    };
    const Case cases[] = {
        {"3", 3, 3},
        {"Jack_Hammer", 3, std::nullopt},
        {" hawk ", 8, std::nullopt},
        {"screamer", 0, std::nullopt},
        {"VOVIVORU", 0, std::nullopt},
        {"11", 13, 11},  // the mod's own missile named 11, never the mods' missile numbered 11
        {"0x0F", std::nullopt, 15},
        {"COALITION_HUGE_GUN", std::nullopt, 15},
        {"0", 0, std::nullopt},
        {"16", std::nullopt, std::nullopt},
        {"stinger", 12, std::nullopt},
        {"other:stinger", 11, std::nullopt},
        {"teapot.hog:stinger", std::nullopt, std::nullopt},
        {"zap", std::nullopt, 17},
        {"other:zap", std::nullopt, 16},
        {"missing:zap", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(resolveMissileValue(c.value, "teapot.hog", d.missiles), c.missile);
        EXPECT_EQ(resolveGunValue(c.value, "teapot.hog", d.guns), c.gun);
    }
    // A value that names nothing leaves the type out; the next one is still read.
    const TestMods with_types = mods("[ShipTypes]\na=\nb=\nc=\n[ShipType a]\nModel=m\nMissiles=teapot.hog:stinger\n"
                              "[ShipType b]\nModel=m\nGuns=0\n[ShipType c]\nModel=m\nGuns=zap\nMissiles=stinger\n");
    LogCapture log;
    const ModDefinitions typed = read(with_types);
    ASSERT_EQ(typed.ship_types.entries.size(), 1u);
    EXPECT_EQ(typed.ship_types.entries[0].fields.gun, 17);
    EXPECT_EQ(typed.ship_types.entries[0].fields.missile, 12);
    EXPECT_EQ(warnings(log),
              (Strings{"teapot.hog: mod.ini: the ship type 'a' carries the missile 'teapot.hog:stinger', which isn't one of "
                       "the game's or the mods'",
                       "teapot.hog: mod.ini: the ship type 'b' fires the gun '0', which isn't one of the game's or the mods'"}));
}

TEST(ShipTypes, EngineSoundsComeFromTheModsOwnFilesAndMustBeWaves) {
    const std::vector<fixtures::HogMember> files = {{"engine.wav", fixtures::bytesOf("RIFF....WAVE")}};
    const std::string ini = "[ShipTypes]\nt=\n[ShipType t]\nModel=a\nEngineSound=sounds/engine.wav\n";
    {
        LogCapture log;
        const ModDefinitions d = read(TestMods().add("M", ini, files));
        ASSERT_EQ(d.ship_types.entries.size(), 1u);
        EXPECT_EQ(d.ship_types.entries[0].fields.engine_sound, fixtures::bytesOf("RIFF....WAVE"));
        EXPECT_EQ(warnings(log), Strings{});
    }
    {
        LogCapture log;
        EXPECT_TRUE(read(TestMods().add("M", ini, files), refusesEveryWave).ship_types.entries.empty());
        EXPECT_EQ(warnings(log), (Strings{"M: mod.ini: the ship type 't' sounds as sounds/engine.wav, which isn't a WAV file "
                                          "of PCM or IMA ADPCM"}));
    }
    {
        LogCapture log;
        EXPECT_TRUE(read(TestMods().add("M", ini)).ship_types.entries.empty());
        EXPECT_EQ(warnings(log),
                  (Strings{"M: mod.ini: the ship type 't' sounds as sounds/engine.wav, which the mod doesn't have"}));
    }
}

TEST(ModGuns, SectionsAreCheckedAndSizesMustBeFiniteAndAboveZero) {
    struct Case {
        std::string section;
        std::string warning;  // after "M: mod.ini: the gun 'g' "
    };
    const Case cases[] = {
        {"Base=9\nShotSize=2.5\nFlashSize=+1e3\nShot=shots/Laser.Red.tga\nFlash=.tga\nName=\n", ""},
        {"", "needs a Base in [Gun g]"},
        {"Base=laser", "has the base 'laser', which isn't one of the game's"},
        {"Base=16", "has the base '16', which isn't one of the game's"},
        {"Base=1\nShotSize=inf\n", "gives the shot size 'inf', which isn't a size"},
        {"Base=1\nShotSize=1e39\n", "gives the shot size '1e39', which isn't a size"},
        {"Base=1\nShotSize=0\n", "gives the shot size '0', which isn't a size"},
        {"Base=1\nShotSize=-3\n", "gives the shot size '-3', which isn't a size"},
        {"Base=1\nShotSize=nan\n", "gives the shot size 'nan', which isn't a size"},
        {"Base=1\nShotSize=big\nSound=missing.wav\n", "gives the shot size 'big', which isn't a size"},
        {"Base=1\nFlashSize=inf\n", "gives the flash size 'inf', which isn't a size"},
        {"Base=1\nSound=sounds\\zap.wav\n", "sounds as sounds\\zap.wav, which the mod doesn't have"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        LogCapture log;
        const ModDefinitions d = read(TestMods().add("M", "[Guns]\ng=\n[Gun g]\n" + c.section));
        ASSERT_EQ(d.guns.entries.size(), c.warning.empty() ? 1u : 0u);
        EXPECT_EQ(warnings(log), c.warning.empty() ? Strings{} : Strings{"M: mod.ini: the gun 'g' " + c.warning});
    }
    const ModDefinitions d = read(TestMods().add("M", "[Guns]\ng=\nh=\n[Gun g]\nBase=GATTLING_PLASMA_CANNON\n"
                                                      "Shot=shots/Laser.Red.tga\nFlash=shots/\nShotSize=2.5\n"
                                                      "[Gun h]\nBase=gattling_plasma_cannon\n"));
    ASSERT_EQ(d.guns.entries.size(), 2u);
    const ModGun& g = d.guns.entries[0];
    EXPECT_EQ(g.base, 8);
    EXPECT_EQ(g.shot, "Laser.Red");
    EXPECT_EQ(g.flash, "");
    EXPECT_EQ(g.shot_size, 2.5f);
    EXPECT_EQ(g.flash_size, std::nullopt);
    EXPECT_EQ(d.guns.entries[1].shot_size, 60.0f);
    EXPECT_EQ(d.guns.entries[1].shot, std::nullopt);
}

TEST(ModGuns, ASoundTheWaveCheckRefusesLeavesTheGunOut) {
    const std::vector<fixtures::HogMember> files = {{"zap.wav", fixtures::bytesOf("not a wave")}};
    const std::string ini = "[Guns]\ng=\n[Gun g]\nBase=1\nSound=sounds\\zap.wav\n";
    {
        LogCapture log;
        EXPECT_TRUE(read(TestMods().add("M", ini, files), refusesEveryWave).guns.entries.empty());
        EXPECT_EQ(warnings(log),
                  (Strings{"M: mod.ini: the gun 'g' sounds as sounds\\zap.wav, which isn't a WAV file of PCM or IMA ADPCM"}));
    }
    // The real check reads the RIFF/WAVE structure; these bytes have none.
    LogCapture log;
    EXPECT_TRUE(read(TestMods().add("M", ini, files), parsesAsWave).guns.entries.empty());
    EXPECT_TRUE(log.contains("isn't a WAV file of PCM or IMA ADPCM"));
}

TEST(ModMissiles, SectionsGiveModelsTextsAndTier) {
    LogCapture log;
    const ModDefinitions d = read(TestMods().add(
        "M", "[Missiles]\na=\nb=\nc=\nd=\ne=\n[Missile a]\nBase=FUEL_POD\nModel=models/viper.shp\nPod=models\\\n"
             "Tier=0b11\nName=\nDescription=Fast\n[Missile b]\nBase=11\n[Missile c]\nBase=-1\n[Missile d]\nBase=1\nTier=1.5\n"
             "[Missile e]\nBase=screamer\n"));
    ASSERT_EQ(names(d.missiles), (Strings{"M:a", "M:e"}));
    const ModMissile& a = d.missiles.entries[0];
    EXPECT_EQ(a.base, 10);
    EXPECT_EQ(a.model, "viper.shp");
    EXPECT_EQ(a.pod, "");
    EXPECT_EQ(a.tier, 3);
    EXPECT_EQ(a.title, "");
    EXPECT_EQ(a.description, "Fast");
    EXPECT_EQ(d.missiles.entries[1].base, 0);
    EXPECT_EQ(d.missiles.entries[1].model, std::nullopt);
    EXPECT_EQ(warnings(log),
              (Strings{"M: mod.ini: the missile 'b' has the base '11', which isn't one of the game's",
                       "M: mod.ini: the missile 'c' has the base '-1', which isn't one of the game's",
                       "M: mod.ini: the missile 'd' gives Tier the value '1.5', which isn't a whole number from 0 to 3"}));
}

TEST(ModPilots, SectionsBaseAPilotOnAGamePilotAndReplaceItsFilms) {
    LogCapture log;
    const ModDefinitions d = read(TestMods().add(
        "wingmen.hog", "[Pilots]\nAce=\nb=\nc=\nd=\ne=\nf=\n[Pilot ace]\nBase=0x10\nTalking=pilots\\ace.talk.fm8\n"
                       "Dying=\nVoice=\nName=Ace\n[Pilot b]\nBase=194\n[Pilot c]\nBase=-1\n[Pilot d]\nBase=predator\n"
                       "[Pilot e]\nBase=193\n[Pilot f]\nBase=1.5\n"));
    ASSERT_EQ(names(d.pilots), (Strings{"wingmen:Ace", "wingmen:e"}));
    const ModPilot& ace = d.pilots.entries[0];
    EXPECT_EQ(ace.base, 16);
    EXPECT_EQ(ace.faces.talking, "ace.talk");
    EXPECT_EQ(ace.faces.laughing, "45Tigers_Plt_L");
    EXPECT_EQ(ace.faces.squadron, "45Tigers_Plt");
    EXPECT_EQ(ace.faces.dying, "");
    EXPECT_EQ(ace.faces.voice, "");
    EXPECT_EQ(ace.faces.name_text_number, 92);
    EXPECT_EQ(ace.title, "Ace");
    EXPECT_EQ(d.pilots.entries[1].faces.talking, "Mammoth_Plt_01");
    EXPECT_EQ(d.pilots.entries[1].title, std::nullopt);
    const std::string refused = "' has the base '";
    EXPECT_EQ(warnings(log),
              (Strings{"wingmen.hog: mod.ini: the pilot 'b" + refused + "194', which isn't one of the game's",
                       "wingmen.hog: mod.ini: the pilot 'c" + refused + "-1', which isn't one of the game's",
                       "wingmen.hog: mod.ini: the pilot 'd" + refused + "predator', which isn't one of the game's",
                       "wingmen.hog: mod.ini: the pilot 'f" + refused + "1.5', which isn't one of the game's"}));
}

TEST(FindShipTypeByName, ModsNamesInAnyCaseThenTheGamesExactly) {
    const ModDefinitions d = read(TestMods().add("teapot.hog", "[ShipTypes]\nteapot=\n[ShipType teapot]\nModel=t\n"));
    EXPECT_EQ(findShipTypeByName("TEAPOT:Teapot", d.ship_types), 256u);
    EXPECT_EQ(findShipTypeByName("teapot", d.ship_types), std::nullopt);
    EXPECT_EQ(findShipTypeByName("predator", d.ship_types), 0u);
    EXPECT_EQ(findShipTypeByName("Predator", d.ship_types), std::nullopt);
    EXPECT_EQ(findShipTypeByName("t_phoenix", d.ship_types), 255u);
    EXPECT_EQ(findShipTypeByName("stand_in", d.ship_types), 1001u);
}

TEST(ShipTypeCatalog, TheModsTypesGiveTheirFilesAndPictures) {
    const ModDefinitions d = read(TestMods().add(
        "M", "[ShipTypes]\na=\nb=\n[ShipType a]\nModel=m/a.shp\nBase=3\nSchematic=s\\a.spr\nWireFrame=w.png\n"
             "[ShipType b]\nModel=b.shp\nWingIcon=i.png\n"));
    const std::vector<formats::ShipTypeFiles> game = {{"predator.shp", "pred.spr"}};
    const DefinitionShipTypeCatalog catalog(game, d.ship_types);
    EXPECT_EQ(catalog.gameShipType(0).model, "predator.shp");
    EXPECT_EQ(catalog.gameShipType(1).model, "");
    ASSERT_EQ(catalog.modShipTypeCount(), 2u);
    EXPECT_EQ(catalog.modShipType(0).model, "a.shp");
    EXPECT_EQ(catalog.modShipType(0).schematic, "a.spr");
    EXPECT_EQ(catalog.modShipType(0).base_type, 3u);
    EXPECT_EQ(catalog.modShipType(0).pictures[0], "w");
    const formats::ShipTypePictureInfo a = catalog.shipTypeModelInfo(256), b = catalog.shipTypeModelInfo(257);
    EXPECT_TRUE(a.named[0]);
    EXPECT_FALSE(a.named[1]);
    EXPECT_FALSE(b.named[0]);
    EXPECT_TRUE(b.named[1]);
    EXPECT_EQ(catalog.modShipType(1).pictures[1], "i");
    EXPECT_FALSE(catalog.shipTypeModelInfo(258).named[0]);
}
