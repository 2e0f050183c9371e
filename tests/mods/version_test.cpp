#include "mods/version.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace mods;

TEST(ModVersion, ReadsSemanticVersionsAndRefusesTheRest) {
    struct Case {
        std::string_view text;
        std::optional<std::string_view> written;  // nothing: no version
    };
    const std::vector<Case> cases = {
        {"1.0.2", "1.0.2"},
        {"1.0", "1.0.0"},
        {"1.1", "1.1.0"},
        {"0.0.0", "0.0.0"},
        {"1.0.2-rc.1", "1.0.2-rc.1"},
        {"1.0.2+build5", "1.0.2+build5"},
        {"1.0.2-beta", "1.0.2-beta"},
        {"1.0.0-alpha-1.x-y+exp.sha.5114f85", "1.0.0-alpha-1.x-y+exp.sha.5114f85"},
        {"1", std::nullopt},
        {"1.0.2.1", std::nullopt},
        {"1.2-beta", std::nullopt},  // one dot: read as 1.2-beta.0
        {"01.0.0", std::nullopt},
        {"1.00.0", std::nullopt},
        {"1.0.0-01", std::nullopt},
        {"1.0.0-", std::nullopt},
        {"1.0.0+", std::nullopt},
        {"1.0.0-a..b", std::nullopt},
        {"1.0.0-a_b", std::nullopt},
        {"v1.0.0", std::nullopt},
        {"1.0.x", std::nullopt},
        {"", std::nullopt},
        {"18446744073709551616.0.0", std::nullopt},
        {"18446744073709551615.0.0", "18446744073709551615.0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto v = parseModVersion(c.text);
        ASSERT_EQ(v.has_value(), c.written.has_value());
        if (v) {
            EXPECT_EQ(formatModVersion(*v), *c.written);
        }
    }
}

TEST(ModVersion, OrdersByPrecedence) {
    // Each version comes strictly before the next (the example chain of Semantic Versioning).
    const std::vector<std::string_view> ascending = {
        "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
        "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.2-rc.1", "1.0.2", "1.0.10", "1.1.0", "2.0.0",
        "10.0.0",
    };
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        for (std::size_t j = 0; j < ascending.size(); ++j) {
            SCOPED_TRACE(std::string(ascending[i]) + " vs " + std::string(ascending[j]));
            const int c = compareModVersions(*parseModVersion(ascending[i]), *parseModVersion(ascending[j]));
            EXPECT_EQ(c < 0, i < j);
            EXPECT_EQ(c == 0, i == j);
        }
    }
}

TEST(ModVersion, BuildPartIsIgnoredAndLongNumericIdentifiersCompareAsNumbers) {
    EXPECT_EQ(compareModVersions(*parseModVersion("1.0.2+build5"), *parseModVersion("1.0.2")), 0);
    EXPECT_LT(compareModVersions(*parseModVersion("1.0.0-99999999999999999999"),
                                 *parseModVersion("1.0.0-100000000000000000000")),
              0);
}

TEST(ModVersion, EngineIsOneZeroTwo) { EXPECT_EQ(formatModVersion(engineVersion()), "1.0.2"); }
