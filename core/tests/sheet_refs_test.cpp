/*
 * Runs parseRef over a table of cell references and compares the zero-based row and column, or the
 * refusal, with what each entry expects.
 */
#include "core/sheet_refs.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace {

using qor::core::parseRef;

TEST(SheetRefs, ParseRef) {
    // Expected pairs hold the row first, the reverse of the text: J25000 is row 24999, column 9.
    const std::pair<std::string, std::optional<std::pair<std::uint64_t, std::uint64_t>>> cases[] = {
        {"A1", std::pair{0, 0}},
        {"J25000", std::pair{24999, 9}},
        {"AA10", std::pair{9, 26}},
        {"XFD1048576", std::pair{1048575, 16383}},
        {"XFE1", std::nullopt},  // past the last column
        {"AAAAAAAAAAAAAAAAAAAA1", std::nullopt},
        {"A1048577", std::nullopt},
        {"A0", std::nullopt},
        {"A01", std::pair{0, 0}},
        {"A12345678", std::nullopt},  // eight digits
        {"", std::nullopt},
        {"1", std::nullopt},
        {"A", std::nullopt},
        {"a1", std::nullopt},
        {"A1B", std::nullopt},
        {"$A$1", std::nullopt},
    };
    for (const auto& [ref, expected] : cases) {
        const auto position = parseRef(ref);
        // ASSERT ends the test on a mismatch, so the lines below never dereference an empty
        // position.
        ASSERT_EQ(position.has_value(), expected.has_value()) << ref;
        if (!expected) continue;
        EXPECT_EQ(position->row, expected->first) << ref;
        EXPECT_EQ(position->col, expected->second) << ref;
    }
}

}  // namespace
