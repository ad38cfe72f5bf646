#include "fw/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qor::fw;

std::vector<std::uint8_t> bytesOf(std::string_view s) { return {s.begin(), s.end()}; }

#define FFFD "\xEF\xBF\xBD"

// Each maximal invalid subpart becomes one U+FFFD (WHATWG Encoding Standard,
// the same replacement practice as Unicode's chapter 3).
TEST(Utf8, FromBytesFollowsWhatwgReplacement) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"plain ASCII text longer than eight bytes", "plain ASCII text longer than eight bytes"},
        {"\xEF\xBB\xBF" "a\xEF\xBB\xBF", "a\xEF\xBB\xBF"},  // only the leading BOM goes
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
        {"\x80", FFFD},
        {"\xFF\xFE", FFFD FFFD},
        {"\xC0\x80", FFFD FFFD},              // overlong two-byte form
        {"\xE0\x80\x80", FFFD FFFD FFFD},     // overlong three-byte form
        {"\xED\xA0\x80", FFFD FFFD FFFD},     // a surrogate
        {"\xF4\x90\x80\x80", FFFD FFFD FFFD FFFD},  // above U+10FFFF
        {"\xE2\x82" "A", FFFD "A"},           // truncated, then a valid byte read again
        {"ab\xF0\x9F\x98", "ab" FFFD},        // truncated at the end
        {"\xF0\x9F\x98\xF0\x9F\x98\x80", FFFD "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8::fromBytes(bytesOf(c.in)), c.out) << testing::PrintToString(c.in);
        // Well-formed exactly when decoding changes nothing but the leading BOM.
        std::string_view unmarked = c.in.starts_with("\xEF\xBB\xBF") ? std::string_view(c.in).substr(3) : c.in;
        EXPECT_EQ(utf8::isWellFormed(bytesOf(c.in)), c.out == unmarked) << testing::PrintToString(c.in);
    }
}

TEST(Utf8, ToBytesWritesLoneSurrogatesAsOneReplacement) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"\xEF\xBB\xBF" "caf\xC3\xA9", "\xEF\xBB\xBF" "caf\xC3\xA9"},
        {"a\xED\xA0\x80" "b\xED\xBF\xBF", "a" FFFD "b" FFFD},  // generalized lone surrogates
        {"\xC0\x80", FFFD FFFD},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8::toBytes(c.in), bytesOf(c.out)) << testing::PrintToString(c.in);
}

TEST(Utf8, EncodeCodePointAtEveryLengthBoundary) {
    struct Case {
        char32_t cp;
        std::string utf8;
    } cases[] = {{0x0, std::string(1, '\0')}, {0x7F, "\x7F"}, {0x80, "\xC2\x80"}, {0x7FF, "\xDF\xBF"},
                 {0x800, "\xE0\xA0\x80"}, {0xFFFF, "\xEF\xBF\xBF"}, {0x10000, "\xF0\x90\x80\x80"},
                 {0x10FFFF, "\xF4\x8F\xBF\xBF"}};
    for (const auto& c : cases) {
        char out[4];
        EXPECT_EQ(std::string(out, utf8::encodeCodePoint(c.cp, out)), c.utf8);
        EXPECT_EQ(utf8::fromBytes(bytesOf(c.utf8)), c.utf8);
    }
}

// Cut at every place, pieces check as the whole: sequences of each length,
// truncated, overlong or stray continuation bytes on either side of a cut.
TEST(Utf8, PieceCheckAgreesWithTheWholeAtEveryCut) {
    for (std::string_view text : {"a\xC3\xA9" "b\xE2\x82\xAC" "c\xF0\x9F\x98\x80", "ab\xE2\x82", "\xE2\x82" "a", "a\x80",
                                  "\xC0\xAF", "\xF8\x88\x80\x80\x80", "\xED\xA0\x80", "\xF0\x9F\x98\x80\xC3"}) {
        const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        for (std::size_t cut = 0; cut <= bytes.size(); ++cut)
            for (std::size_t second = cut; second <= bytes.size(); ++second) {
                qor::fw::utf8::PieceCheck check;
                check.feed(bytes.first(cut));
                check.feed(bytes.subspan(cut, second - cut));
                check.feed(bytes.subspan(second));
                EXPECT_EQ(check.wellFormed(), qor::fw::utf8::isWellFormed(bytes)) << text << " " << cut << " " << second;
            }
    }
}

// Each odd byte or sequence, at every offset of a printable line (so on
// either side of the eight-byte steps over plain text), is replaced and
// counted alone; tab, line feed and the printable edges stay.
TEST(Utf8, RepairForOutputAtEveryOffset) {
    const std::string plain = "The quick brown fox\tjumps over the lazy dog ~ 0123456789.";
    const struct {
        std::string odd, repaired;
        std::size_t illFormed, controls;
    } cases[] = {{"\n", "\n", 0, 0},         {" ", " ", 0, 0},           {"~", "~", 0, 0},
                 {std::string(1, '\0'), FFFD, 0, 1}, {"\x1B", FFFD, 0, 1}, {"\x1F", FFFD, 0, 1},
                 {"\x7F", FFFD, 0, 1},        {"\xC2\x9B", FFFD, 0, 1},  {"\xC2\xA0", "\xC2\xA0", 0, 0},
                 {"\xE2\x82\xAC", "\xE2\x82\xAC", 0, 0}, {"\xFF", FFFD, 1, 0}, {"\xE2\x82", FFFD, 1, 0}};
    for (const auto& c : cases)
        for (std::size_t at = 0; at <= plain.size(); ++at) {
            std::string text = plain.substr(0, at) + c.odd + plain.substr(at);
            utf8::OutputRepairs repairs;
            const bool changed = utf8::repairForOutput(text, repairs);
            EXPECT_EQ(text, plain.substr(0, at) + c.repaired + plain.substr(at)) << at;
            EXPECT_EQ(changed, c.odd != c.repaired) << at;
            EXPECT_EQ(repairs.illFormed, c.illFormed) << at;
            EXPECT_EQ(repairs.controls, c.controls) << at;
        }
}

}  // namespace
