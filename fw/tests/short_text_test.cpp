#include "fw/short_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using qor::fw::findNear;

// Every length up to past the in-place window, the sought byte at every
// place (or nowhere), among bytes one off from it and a repeat after it:
// the eight-byte steps must name the first match exactly.
TEST(ShortText, FindNearAgreesWithFind) {
    for (char sought : {'<', '\0', '\x80', '\xff'}) {
        for (std::size_t length = 0; length < 150; ++length) {
            for (std::size_t at = 0; at <= length; ++at) {
                std::string text(length, static_cast<char>(sought + 1));
                for (std::size_t i = 0; i < length; i += 3) text[i] = static_cast<char>(sought - 1);
                if (at < length) text[at] = sought;
                if (at + 1 < length) text[at + 1] = sought;
                const char* begin = text.data();
                const char* end = begin + text.size();
                ASSERT_EQ(findNear(begin, end, sought), std::find(begin, end, sought)) << length << " " << at;
                for (std::size_t from : {std::size_t{0}, at / 2, at + 1, length + 1})
                    ASSERT_EQ(findNear(text, sought, from), text.find(sought, from)) << length << " " << from;
            }
        }
    }
}

TEST(ShortText, SameShort) {
    EXPECT_TRUE(qor::fw::sameShort("row", "row"));
    EXPECT_TRUE(qor::fw::sameShort("", ""));
    EXPECT_FALSE(qor::fw::sameShort("row", "ro"));
    EXPECT_FALSE(qor::fw::sameShort("x:c", "x:v"));
}

}  // namespace
