#include "core/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

Result<int> half(int x) {
    if (x % 2) return Error::InvalidArgument;
    return x / 2;
}

Result<int> quarter(int x) {
    OBR_TRY(int h, half(x));
    return half(h);
}

TEST(Result, CarriesValueOrError) {
    EXPECT_EQ(*half(8), 4);
    EXPECT_EQ(half(3).error(), Error::InvalidArgument);
    EXPECT_EQ(*quarter(8), 2);
    EXPECT_EQ(quarter(6).error(), Error::InvalidArgument);
}

TEST(Result, HoldsMoveOnlyValues) {
    Result<std::unique_ptr<int>> r = std::make_unique<int>(5);
    std::unique_ptr<int> p = std::move(r).value();
    EXPECT_EQ(*p, 5);
}

TEST(Result, VoidResult) {
    Result<void> ok;
    Result<void> bad = Error::FileNotFound;
    EXPECT_TRUE(ok);
    EXPECT_FALSE(bad);
    EXPECT_EQ(bad.error(), Error::FileNotFound);
}

TEST(ErrorName, IsTheEnumeratorsOwnName) {
    EXPECT_EQ(errorName(Error::FileNotFound), "FileNotFound");
    EXPECT_EQ(errorName(Error::StreamTooLong), "StreamTooLong");
    EXPECT_EQ(errorName(Error::OutOfMemory), "OutOfMemory");
}

}  // namespace
