#include <gtest/gtest.h>

#include <string>

#include "tool/block_text.h"

using tool::parseBlockText;

TEST(BlockText, Grammar) {
    auto parsed = parseBlockText("\xEF\xBB\xBFmodel\n{\n}\n");
    EXPECT_EQ(parsed.error(), Error::NotText);
    auto m = parseBlockText("\r\n  model\r\n{\r\n\t// a note \r\n//\n//\tx\n  f(a(b), c)\n g({1, 2}, {3}) \n"
                            "h()\n k( )\n e(a,,)\n  child\n  {\n    x(1)\n  }\n}\r\n\n");
    ASSERT_TRUE(m) << errorName(m.error());
    EXPECT_EQ(m->name, "model");
    EXPECT_EQ(m->comments, (std::vector<std::string_view>{"a note", "", "\tx"}));
    ASSERT_EQ(m->calls.size(), 5u);
    EXPECT_EQ(m->calls[0].key, "f");
    EXPECT_EQ(m->calls[0].args, (std::vector<std::string_view>{"a(b)", "c"}));
    EXPECT_EQ(m->calls[1].args, (std::vector<std::string_view>{"1, 2", "3"}));
    EXPECT_TRUE(m->calls[2].args.empty());
    EXPECT_EQ(m->calls[3].args, (std::vector<std::string_view>{""}));
    EXPECT_EQ(m->calls[4].args, (std::vector<std::string_view>{"a", "", ""}));
    ASSERT_EQ(m->children.size(), 1u);
    EXPECT_EQ(m->children[0].name, "child");
    EXPECT_EQ(m->children[0].calls[0].args, (std::vector<std::string_view>{"1"}));
}

TEST(BlockText, RefusedTexts) {
    const char* refused[] = {
        "",
        "\n \n",
        "a\n}\n",
        "a\nf(1)\n",
        "a\n{\nf(1)\n",
        "a\n{\n/\n}\n",
        "a\n{\nf (1)\n}\n",
        "a\n{\nf(1) x\n}\n",
        "a\n{\n(1)\n}\n",
        "a\n{\nf({1)\n}\n",
        "a\n{\nf(1})\n}\n",
        "a\n{\n}\nb\n{\n}\n",
        "a\n{\nchild\n}\n",
        "a b\n{\n}\n",
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseBlockText(text).error(), Error::NotText);
    }
}

namespace {
std::string nested(std::size_t levels) {
    std::string s;
    for (std::size_t i = 0; i < levels; ++i) s += "b\n{\n";
    for (std::size_t i = 0; i < levels; ++i) s += "}\n";
    return s;
}
}  // namespace

TEST(BlockText, NestingIsBounded) {
    EXPECT_TRUE(parseBlockText(nested(256)));
    EXPECT_EQ(parseBlockText(nested(257)).error(), Error::NotText);
    EXPECT_EQ(parseBlockText(nested(100000)).error(), Error::NotText);
}
