/*
 * Converts between zero-based cell positions and A1 references. Writing goes through colName and
 * puts no bound on the indices, while the two readers refuse columns beyond the grid and report
 * failure as an empty optional.
 */
#include "core/sheet_refs.h"

#include <algorithm>

namespace qor::core {

std::string colName(std::uint64_t col) {
    std::string letters;
    // There is no zero digit, hence the n - 1. Column 27 starts as n = 28, gives B, then n = 1
    // gives A; reversed, that is AB.
    for (std::uint64_t n = col + 1; n > 0; n = (n - 1) / 26) letters += static_cast<char>('A' + (n - 1) % 26);
    std::reverse(letters.begin(), letters.end());
    return letters;
}

std::string cellRef(std::uint64_t row, std::uint64_t col) { return colName(col) + std::to_string(row + 1); }

std::optional<std::uint64_t> colIndex(std::string_view letters) {
    std::uint64_t n = 0;
    std::size_t i = 0;
    for (; i < letters.size() && letters[i] >= 'A' && letters[i] <= 'Z'; ++i) {
        n = n * 26 + static_cast<std::uint64_t>(letters[i] - 'A' + 1);
        // Checked after each letter, so a long run of letters cannot overflow `n`.
        if (n > SHEET_MAX_COLUMNS) return std::nullopt;
    }
    if (i == 0) return std::nullopt;
    return n - 1;
}

std::optional<CellPosition> parseRef(std::string_view ref) {
    // The column read with its letters, in the one pass every cell of a
    // sheet takes.
    std::size_t letters = 0;
    std::uint64_t col = 0;
    for (; letters < ref.size() && ref[letters] >= 'A' && ref[letters] <= 'Z'; ++letters) {
        col = col * 26 + static_cast<std::uint64_t>(ref[letters] - 'A' + 1);
        if (col > SHEET_MAX_COLUMNS) return std::nullopt;
    }
    const std::string_view digits = ref.substr(letters);
    // Seven digits reach 1048576 and keep `row` small; leading zeros count towards them.
    if (letters == 0 || digits.empty() || digits.size() > 7) return std::nullopt;
    std::uint64_t row = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        row = row * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (row == 0 || row > SHEET_MAX_ROWS) return std::nullopt;
    return CellPosition{row - 1, col - 1};
}

}  // namespace qor::core
