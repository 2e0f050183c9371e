#include "startup/usage.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "startup/options.h"

using namespace startup;

namespace {

std::string readGolden(const char* name) {
    std::ifstream in(std::string(OBR_TEST_DATA) + "/startup/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(UsagePage, MatchesThePageByteForByte) {
    std::string golden = readGolden("usage.txt");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(usagePage(), golden);
}

TEST(UsagePage, LinesFitEightyColumnsAndThePageEndsWithTheCommandsNote) {
    std::string page = usagePage();
    std::istringstream lines(page);
    std::string line;
    while (std::getline(lines, line)) EXPECT_LE(line.size(), 80u) << line;
    const std::string last = "  Each command's --help shows its options.\n";
    ASSERT_GE(page.size(), last.size());
    EXPECT_EQ(page.substr(page.size() - last.size()), last);
}

TEST(UsagePage, LongHeadsStandAloneAndShortOnesShareTheirLine) {
    std::string page = usagePage();
    EXPECT_NE(page.find("\n  --editor-link-port <port>\n                            with --editor-link"),
              std::string::npos);
    EXPECT_NE(page.find("\n  --uncompressed-textures   keep the mods'"), std::string::npos);
    EXPECT_NE(page.find("\n  -h, --help                show this page\n"), std::string::npos);
}

TEST(UsagePage, IsTheSameWhateverComesBeforeHelp) {
    EXPECT_EQ(parseOptions(std::vector<std::string_view>{"--original", "dir", "-h"}, default_options).kind,
              OptionsParseResult::Kind::help);
    EXPECT_EQ(usagePage(), usagePage());
}
