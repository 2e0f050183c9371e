#include <gtest/gtest.h>

#include "formats/hog.h"
#include "formats/hog_write.h"
#include "mods/mod_list.h"
#include "startup/scripts_phases.h"
#include "support/temp_folder.h"

namespace startup {
namespace {

core::Bytes bytesOf(std::string_view text) { return core::Bytes(text.begin(), text.end()); }

TEST(ScriptMods, TheViewReadsEachModsFilesAndKeepsItsNameAndModIni) {
    test_support::TempFolder folder;
    folder.write("loose/a.luau", "return 1");
    mods::ModGroup loaded;
    mods::Mod loose;
    loose.source.name = "loose";
    loose.source.folder = folder.path() / "loose";
    loose.source.file_names = {"a.luau"};
    loose.mod_ini = "[Scripts]\nMenu = a\n";
    loaded.add(std::move(loose));
    const std::vector<formats::HogMemberToWrite> members = {{"b.luau", bytesOf("return 2")}};
    mods::Mod packed;
    packed.source.name = "packed";
    packed.source.kind = formats::ModSource::Kind::archive;
    packed.source.archive = *formats::openHogArchive(formats::memoryStorage(*formats::buildHogArchive(members)));
    loaded.add(std::move(packed));

    const std::vector<mods::Mod> view = scriptModsOf(loaded);
    ASSERT_EQ(view.size(), 2u);
    EXPECT_EQ(view[0].name(), "loose");
    EXPECT_EQ(view[0].mod_ini, "[Scripts]\nMenu = a\n");
    EXPECT_EQ(*formats::readSourceEntry(view[0].source, 0, false), bytesOf("return 1"));
    EXPECT_EQ(view[1].name(), "packed");
    EXPECT_EQ(view[1].mod_ini, "");
    EXPECT_EQ(*formats::readSourceEntry(view[1].source, 0, false), bytesOf("return 2"));
}

}  // namespace
}  // namespace startup
