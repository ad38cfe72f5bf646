// The large workbook of the spreadsheet benchmarks: 1,000,000 cells over
// four sheets (numbers, repeated strings, formulas with cached values),
// written by XlsxWriter; and the two conversions to CSV that both time on
// it, radoz's and Gnumeric's ssconvert's, each in a child process.
// Needs QOR_RADOZ, the radoz command's path.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/child_run.h"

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

// `radoz --sheets csv BOOK`, its output discarded; the best of `runs`.
inline ChildRun radozToCsv(const std::string& book, int runs) {
    return best(runs, [&] {
        const int sink = open("/dev/null", O_WRONLY);
        dup2(sink, STDOUT_FILENO);
        execl(QOR_RADOZ, "radoz", "--sheets", "csv", "--converted-at", "2024-01-01T00:00:00.000Z", book.c_str(),
              static_cast<char*>(nullptr));
        return false;
    });
}

// `ssconvert -S BOOK OUT` (one CSV file per sheet, OUT holding %n); the best of `runs`.
inline ChildRun ssconvertToCsv(const std::string& book, const std::string& out, int runs) {
    return best(runs, [&] {
        const int sink = open("/dev/null", O_WRONLY);
        dup2(sink, STDERR_FILENO);
        execlp("ssconvert", "ssconvert", "-S", book.c_str(), out.c_str(), static_cast<char*>(nullptr));
        return false;
    });
}

}  // namespace qor::bench
