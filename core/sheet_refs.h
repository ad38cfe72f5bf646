// A1 cell references of spreadsheets: column letters in bijective base 26
// (0 is A, 25 Z, 26 AA, 701 ZZ, 702 AAA) followed by the one-based row.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qor::core {

// The largest grid any spreadsheet application addresses: XFD1048576.
inline constexpr std::uint64_t SHEET_MAX_COLUMNS = 16384;
inline constexpr std::uint64_t SHEET_MAX_ROWS = 1048576;

std::string colName(std::uint64_t col);
// The reference of zero-based row and column indices ("A1" for 0, 0).
std::string cellRef(std::uint64_t row, std::uint64_t col);
// The zero-based column of the upper-case letters that start `letters`
// (reading stops at the first other character); none when there is no letter
// or the column lies beyond the grid.
std::optional<std::uint64_t> colIndex(std::string_view letters);

struct CellPosition {
    std::uint64_t row = 0;  // zero-based
    std::uint64_t col = 0;  // zero-based
};
// Upper-case letters then digits, nothing else, inside the grid (A1 to
// XFD1048576); none otherwise. A reference beyond the grid is no reference:
// it would otherwise ask for billions of filler cells.
std::optional<CellPosition> parseRef(std::string_view ref);

}  // namespace qor::core
