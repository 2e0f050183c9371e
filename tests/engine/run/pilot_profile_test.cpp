#include "engine/run/pilot_profile.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/files.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using engine::PilotName;
using engine::PilotProfile;
using engine::ProfileImage;
using test_support::LogCapture;
using test_support::TempFolder;

std::vector<std::uint8_t> fileBytes(const fs::path& file) {
    const std::string text = test_support::readText(file);
    return {text.begin(), text.end()};
}

std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct ProfileFolder {
    TempFolder temp;
    formats::Folder folder = *formats::Folder::open(temp.path().string());
    PilotProfile profile;
    ProfileFolder(std::string_view call_sign = "Maverick") {
        profile.folder = &folder;
        profile.default_call_sign = call_sign;
    }
};

TEST(PilotProfile, DefaultCallSignIsText191OfTheGamesOwnStrings) {
    formats::LanguageStrings strings(200);
    for (std::size_t i = 0; i < strings.size(); ++i) strings[i] = "text " + std::to_string(i + 1);
    EXPECT_EQ(engine::defaultCallSign(strings, 200), "text 191");
    EXPECT_EQ(engine::defaultCallSign(strings, 191), "text 191");
    // The mods' names appended after a short table don't make a call sign of one of them.
    EXPECT_EQ(engine::defaultCallSign(strings, 190), "");
    strings.resize(190);
    EXPECT_EQ(engine::defaultCallSign(strings, 190), "");
}

TEST(PilotProfile, AMissingFileIsWrittenFreshAndTheNameLeftAsItWas) {
    ProfileFolder f;
    PilotName name;
    name.length = 3;
    name.bytes = {'o', 'l', 'd'};
    engine::loadProfile(f.profile, name);
    EXPECT_EQ(name.text(), "old");

    std::vector<std::uint8_t> golden(engine::profile_size, 0);
    const std::string call_sign = "Maverick";
    std::copy(call_sign.begin(), call_sign.end(), golden.begin() + 4);
    std::fill(golden.begin() + 96, golden.begin() + 152, 0xFF);
    EXPECT_EQ(fileBytes(f.temp.path() / "profile.bin"), golden);
    EXPECT_EQ(entries(f.temp.path()), std::vector<std::string>{"profile.bin"});

    // The main menu's own read then finds the new file.
    engine::loadProfile(f.profile, name);
    EXPECT_EQ(name.text(), "Maverick");
}

TEST(PilotProfile, CallSignsAreCutTo31BytesAndTerminated) {
    ProfileFolder f("A default call sign far longer than thirty-one bytes");
    PilotName name;
    engine::loadProfile(f.profile, name);
    engine::loadProfile(f.profile, name);
    EXPECT_EQ(name.text(), "A default call sign far longer ");

    engine::setProfileCallSign(f.profile, std::string(40, 'x'));
    EXPECT_EQ(engine::profileCallSign(f.profile.image), std::string(31, 'x'));
    EXPECT_EQ(f.profile.image[4 + 31], 0);
    engine::setProfileCallSign(f.profile, "Ace");
    EXPECT_EQ(engine::profileCallSign(f.profile.image), "Ace");
    EXPECT_EQ(f.profile.image[4 + 4], 'x');  // past the terminator the bytes stay
}

TEST(PilotProfile, AnUpperCaseFileIsReadAndReplacedUnderItsName) {
    ProfileFolder f;
    ProfileImage bytes = engine::freshProfileImage("Iceman");
    f.temp.write("PROFILE.BIN", core::ByteSpan(bytes.data(), bytes.size()));
    PilotName name;
    engine::loadProfile(f.profile, name);
    EXPECT_EQ(name.text(), "Iceman");
    engine::setProfileCallSign(f.profile, "Viper");
    engine::saveProfile(f.profile);
    EXPECT_EQ(entries(f.temp.path()), std::vector<std::string>{"PROFILE.BIN"});
    engine::loadProfile(f.profile, name);
    EXPECT_EQ(name.text(), "Viper");
}

TEST(PilotProfile, AShortFileIsTakenAsFarAsItGoesAndWrittenWholeNextTime) {
    ProfileFolder f;
    f.profile.image.fill(0xAB);  // what the image held before
    std::vector<std::uint8_t> bytes(100);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
    bytes[4] = 'G';
    bytes[5] = 0;
    f.temp.write("profile.bin", core::ByteSpan(bytes.data(), bytes.size()));
    PilotName name;
    engine::loadProfile(f.profile, name);
    EXPECT_EQ(name.text(), "G");
    EXPECT_FALSE(f.profile.stored_valid);

    engine::saveProfile(f.profile);
    const std::vector<std::uint8_t> written = fileBytes(f.temp.path() / "profile.bin");
    ASSERT_EQ(written.size(), engine::profile_size);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), written.begin()));
    EXPECT_TRUE(std::all_of(written.begin() + 100, written.end(), [](std::uint8_t b) { return b == 0xAB; }));
}

TEST(PilotProfile, ALongFileIsReadToItsFirst208BytesAndCutByTheNextWrite) {
    ProfileFolder f;
    ProfileImage image = engine::freshProfileImage("Goose");
    std::vector<std::uint8_t> bytes(image.begin(), image.end());
    bytes.resize(300, 7);
    f.temp.write("profile.bin", core::ByteSpan(bytes.data(), bytes.size()));
    PilotName name;
    engine::loadProfile(f.profile, name);
    EXPECT_EQ(name.text(), "Goose");
    EXPECT_TRUE(f.profile.stored_valid);
    engine::setProfileCallSign(f.profile, "Jester");
    engine::saveProfile(f.profile);
    EXPECT_EQ(fileBytes(f.temp.path() / "profile.bin").size(), engine::profile_size);
}

TEST(PilotProfile, ASaveWithoutAChangeWritesNothing) {
    ProfileFolder f;
    PilotName name;
    engine::loadProfile(f.profile, name);
    const fs::path file = f.temp.path() / "profile.bin";
    test_support::writeFile(file, "changed behind the game's back");
    engine::saveProfile(f.profile);
    EXPECT_EQ(test_support::readText(file), "changed behind the game's back");
}

TEST(PilotProfile, AnUnreadableFileIsWarnedOfAndNeverOverwritten) {
    ProfileFolder f;
    // A folder where the file should be can't be read as one, whoever runs the test.
    fs::create_directory(f.temp.path() / "profile.bin");
    f.temp.write("profile.bin/kept", "the player's");
    LogCapture log;
    PilotName name;
    engine::loadProfile(f.profile, name);
    EXPECT_TRUE(log.hasLine("warning(gameflow): can't read profile.bin: IsDir")) << log.text();
    EXPECT_EQ(name.text(), "Maverick");  // the fresh profile serves in memory
    engine::setProfileCallSign(f.profile, "Hollywood");
    engine::saveProfile(f.profile);
    EXPECT_TRUE(fs::is_directory(f.temp.path() / "profile.bin"));
    EXPECT_EQ(test_support::readText(f.temp.path() / "profile.bin/kept"), "the player's");
    EXPECT_EQ(entries(f.temp.path()), std::vector<std::string>{"profile.bin"});
    EXPECT_FALSE(log.contains("can't be saved"));
}

TEST(PilotProfile, AFailedSaveIsWarnedOfLeavesNoTemporaryAndIsTriedAgain) {
    ProfileFolder f;
    f.profile.image = engine::freshProfileImage("Slider");
    fs::create_directory(f.temp.path() / "profile.bin");  // in the way of the write
    LogCapture log;
    engine::saveProfile(f.profile);
    EXPECT_TRUE(log.hasLine("warning(gameflow): the pilot's profile can't be saved to profile.bin: IsDir"))
        << log.text();
    EXPECT_FALSE(f.profile.stored_valid);
    EXPECT_EQ(entries(f.temp.path()), std::vector<std::string>{"profile.bin"});

    fs::remove(f.temp.path() / "profile.bin");
    engine::saveProfile(f.profile);
    EXPECT_EQ(fileBytes(f.temp.path() / "profile.bin").size(), engine::profile_size);
    EXPECT_TRUE(f.profile.stored_valid);
}

}  // namespace
