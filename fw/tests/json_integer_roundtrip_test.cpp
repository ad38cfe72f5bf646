// Regression: integers held exactly as 64-bit values at the edge of the range
// were written through double, so 9223372036854775807 came back as
// 9223372036854775808.
#include "fw/json.h"

#include <gtest/gtest.h>

#include <string>

#include "fw/error.h"

namespace {

using qor::fw::Json;
using qor::fw::parseJson;
using qor::fw::writeJson;

TEST(JsonIntegers, RoundTripExactlyAcrossTheInt64Range) {
    for (const char* text : {"0", "-1", "9007199254740993", "9199999999999999999", "9200000000000000001",
                             "9223372036854775296", "9223372036854775807", "-9223372036854775807",
                             "-9223372036854775808"}) {
        Json value = parseJson(text);
        EXPECT_EQ(writeJson(value), text);
        EXPECT_EQ(value.asInt(), std::stoll(text)) << text;
    }
}

TEST(JsonIntegers, IntegralDoublesBeyondInt64StayNumbers) {
    // 2^63 does not fit an int64: it is read as a double and written back as
    // the same value.
    Json big = parseJson("9223372036854775808");
    EXPECT_EQ(parseJson(writeJson(big)), big);
    EXPECT_THROW(big.asInt(), qor::fw::Error);
    EXPECT_EQ(writeJson(Json(9.21e18)), "9210000000000000000") << "integral doubles below 2^63 as integers";
    EXPECT_EQ(Json(9.21e18).asInt(), 9210000000000000000LL);
    EXPECT_EQ(writeJson(Json(9.3e18)), "9.3e+18");
    EXPECT_THROW(Json(9.3e18).asInt(), qor::fw::Error);
}

}  // namespace
