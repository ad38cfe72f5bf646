// The large workbook of the spreadsheet benchmarks: 1,000,000 cells over
// four sheets (numbers, repeated strings, formulas with cached values),
// written by XlsxWriter.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace qor::bench {

inline constexpr const char* kMakeWorkbook = R"(
import sys, xlsxwriter
book = xlsxwriter.Workbook(sys.argv[1])
for s in range(4):
    sheet = book.add_worksheet("Sheet%d" % (s + 1))
    for r in range(25000):
        sheet.write_number(r, 0, r * 1.25)
        sheet.write_string(r, 1, "item %d" % (r % 500))
        sheet.write_string(r, 2, "region, %d" % (r % 7))
        for c in range(3, 9):
            sheet.write_number(r, c, (r * c) % 1000 / 8)
        sheet.write_formula(r, 9, "=A%d*2" % (r + 1), None, r * 2.5)
book.close()
)";

// Writes the workbook to `book`, with its maker script in `work`; false when
// XlsxWriter is missing. Debian's python3-xlsxwriter belongs to /usr/bin/python3.
inline bool makeLargeWorkbook(const std::filesystem::path& work, const std::string& book) {
    std::ofstream(work / "make.py") << kMakeWorkbook;
    std::string make = "/usr/bin/python3 '" + (work / "make.py").string() + "' '" + book + "'";
    return std::system(make.c_str()) == 0;
}

}  // namespace qor::bench
