/*
 * Checks the JSON value type by sending text through parseJson and writeJson and comparing the
 * result, mostly byte for byte. Malformed or too deeply nested text must end in an Error, and so
 * must typed access to a value of another type. Further cases cover what copies of a value share,
 * and how bytes travel as base64 strings.
 */
#include "fw/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fw/error.h"

namespace {

using qor::fw::Json;
using qor::fw::parseJson;
using qor::fw::writeJson;

// Text that must come back unchanged after a read and a write.
TEST(Json, WritesBackWhatItReads) {
    // These texts are already in the writer's own form: no spaces, members in their given order,
    // short escapes where they exist. A lone surrogate stays an escape because UTF-8 cannot hold
    // it.
    const char* cases[] = {
        "null", "true", "false", "0", "1", "-1", "9007199254740993", "-9223372036854775808",
        "0.1", "1.5e+300", "5e-324", "123.456", "\"\"", "\"plain\"", "\"\\\"\\\\\\b\\f\\n\\r\\t\"",
        "\"\\u0000\\u001f\"", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\"", "\"\\ud800\"", "\"a\\udc00b\"",
        "[]", "{}", "[1,[2,[3]],{\"a\":{}}]", "{\"b\":1,\"a\":2}",
    };
    for (const char* text : cases) EXPECT_EQ(writeJson(parseJson(text)), text) << text;
}

// A string made from outside bytes (a file name in Latin-1) is written as
// valid UTF-8, each ill-formed sequence as U+FFFD.
TEST(Json, WritesIllFormedTextAsReplacement) {
    // The cut-off sequence F0 9F 98 gives one replacement character, not three, and the intact C3
    // A9 passes through.
    EXPECT_EQ(writeJson(Json("caf\xE9 \xC3\xA9 \xF0\x9F\x98 x\xC3")), "\"caf\xEF\xBF\xBD \xC3\xA9 \xEF\xBF\xBD x\xEF\xBF\xBD\"");
}

TEST(Json, ReadsEscapesAndNumbers) {
    EXPECT_EQ(parseJson("\"\\u00e9\\ud83d\\ude00\\/\"").asString(), "\xC3\xA9\xF0\x9F\x98\x80/");
    EXPECT_EQ(parseJson("1.0").asNumber(), 1.0);
    EXPECT_TRUE(parseJson("1.0").isInteger());
    // A number too large for a double becomes infinity instead of a parse error.
    EXPECT_EQ(parseJson("1e400").asNumber(), HUGE_VAL);
    EXPECT_EQ(parseJson(" \t\r\n[1] \n").size(), 1u);
    EXPECT_EQ(writeJson(parseJson("1E2")), "100");
}

TEST(Json, RepeatedMemberKeepsFirstPlaceAndLastValue) {
    Json j = parseJson(R"({"a":1,"b":2,"a":3})");
    EXPECT_EQ(writeJson(j), R"({"a":3,"b":2})");
}

TEST(Json, RefusesMalformedText) {
    const char* cases[] = {
        "", " ", "nul", "tru", "[1,]", "{\"a\":1,}", "{\"a\" 1}", "{a:1}", "[1 2]", "01", "1.", ".5", "-",
        "1e", "+1", "\"abc", "\"\\x\"", "\"\\u12\"", "\"a\nb\"", "\"\xC3\"", "\"\xED\xA0\x80\"", "\"\xFF\"",
        "[1]x", "NaN", "Infinity", "\"\\uZZZZ\"",
    };
    for (const char* text : cases) {
        // The try block lets the error code be checked as well, and ADD_FAILURE goes on with the
        // remaining cases.
        try {
            parseJson(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const qor::fw::Error& e) {
            EXPECT_EQ(e.code(), "json/parse-error") << text;
        }
    }
}

TEST(Json, BoundsNesting) {
    std::string deep(100000, '[');
    EXPECT_THROW(parseJson(deep), qor::fw::Error);
    // 512 levels are the deepest accepted nesting and 513 are refused, so very deep input ends in
    // an error.
    std::string ok = std::string(512, '[') + std::string(512, ']');
    EXPECT_NO_THROW(parseJson(ok));
    std::string over = std::string(513, '[') + std::string(513, ']');
    EXPECT_THROW(parseJson(over), qor::fw::Error);
}

TEST(Json, CopiesShareUntilWritten) {
    Json a = Json::Object{{"list", Json::Array{1, 2}}};
    Json b = a;
    // Writing to b must detach it from a, while the untouched list still compares equal.
    b.set("extra", true);
    EXPECT_FALSE(a.has("extra"));
    EXPECT_TRUE(b.has("extra"));
    EXPECT_EQ(a["list"], b["list"]);

    // Strings are shared too: replacing one copy leaves the other as it was.
    Json text = "first";
    Json copy = text;
    text = "second";
    b.set("name", copy);
    copy = Json();
    EXPECT_EQ(b["name"].asString(), "first");
    EXPECT_EQ(text.asString(), "second");
}

TEST(Json, BinaryTravelsAsBase64) {
    Json::Bytes bytes = {0, 1, 2, 0xFE, 0xFF};
    EXPECT_EQ(writeJson(Json::binary(bytes)), "\"AAEC/v8=\"");
    // Padding is optional: "Zm9vYg" gives "foob". A single leftover character has just six bits,
    // less than a byte, and is refused.
    const char* encodings[] = {"", "Zg==", "Zm8=", "Zm9v", "Zm9vYg", "Zm9vYmE="};
    const char* plain[] = {"", "f", "fo", "foo", "foob", "fooba"};
    for (int i = 0; i < 6; ++i) {
        auto decoded = qor::fw::base64Decode(encodings[i]);
        EXPECT_EQ(std::string(decoded.begin(), decoded.end()), plain[i]);
    }
    EXPECT_THROW(qor::fw::base64Decode("Z"), qor::fw::Error);
    EXPECT_THROW(qor::fw::base64Decode("Zm9v!"), qor::fw::Error);
}

TEST(Json, TypedAccessFailsOnOtherTypes) {
    Json number = 3;
    EXPECT_THROW(number.asString(), qor::fw::Error);
    // Looking up a member on null gives null instead of throwing.
    EXPECT_EQ(Json()["missing"], Json());
    EXPECT_EQ(Json(Json::Array{}).typeName(), "array");
}

}  // namespace
