#include <gtest/gtest.h>

#include "core/number_text.h"

namespace {

TEST(LeadingDigits, DigitsFromTheFirstByteOnly) {
    struct Case { const char* text; std::uint64_t value; };
    const Case cases[] = {
        {"250", 250}, {"7x", 7}, {"", 0}, {"x7", 0}, {" 7", 0}, {"+7", 0}, {"-7", 0},
        {"0012", 12}, {"99999999999999999999", 4294967295u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(core::leadingDigits(c.text), c.value);
    }
}

}  // namespace
