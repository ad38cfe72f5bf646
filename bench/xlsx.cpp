// XLSX conversion speed and memory on a large generated workbook (1,000,000
// cells over four sheets: numbers, shared strings and formulas with cached
// values), made by XlsxWriter and converted to CSV by radoz, by Gnumeric's
// ssconvert and by openpyxl in read-only mode, each in a child process.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bench/child_run.h"
#include "bench/large_workbook.h"
#include "ooxml/opc_package.h"

namespace {

namespace fs = std::filesystem;
using qor::bench::best;
using qor::bench::mib;
using qor::bench::ChildRun;

// Reads rows one at a time in read-only mode instead of building the whole workbook in memory. The
// rows of all sheets go into one CSV file, one sheet after the other.
constexpr const char* kOpenpyxlCsv = R"(
import csv, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1], read_only=True)
with open(sys.argv[2], "w", newline="") as out:
    writer = csv.writer(out)
    for sheet in book.worksheets:
        for row in sheet.iter_rows(values_only=True):
            writer.writerow(row)
)";


}  // namespace

int main() {
    fs::path work = fs::temp_directory_path() / "qor-bench-xlsx";
    fs::create_directories(work);
    // Written before the workbook is made, and complete on disk once this statement ends, because
    // the temporary stream closes there.
    std::ofstream(work / "openpyxl_csv.py") << kOpenpyxlCsv;
    std::string book = (work / "large.xlsx").string();
    if (!qor::bench::makeLargeWorkbook(work, book)) {
        std::fprintf(stderr, "bench_xlsx: python3-xlsxwriter is needed to make the workbook\n");
        return 1;
    }
    std::ifstream in(book, std::ios::binary);
    qor::ooxml::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Adds up the parts under /xl/worksheets/ alone. Shared strings and styles lie elsewhere in
    // the package, so they do not raise the memory budget computed from this sum.
    std::uint64_t sheetXml = 0;
    for (const auto& [name, data] : qor::ooxml::readPackage(bytes).parts)
        if (name.starts_with("/xl/worksheets/")) sheetXml += data.size();

    ChildRun ours = qor::bench::radozToCsv(book, 5);
    ChildRun ssconvert = qor::bench::ssconvertToCsv(book, (work / "ssconvert-%n.csv").string(), 2);
    std::string openpyxlScript = (work / "openpyxl_csv.py").string();
    std::string openpyxlOut = (work / "openpyxl.csv").string();
    // Best of two runs, each overwriting the same CSV file. Starting Python and importing openpyxl
    // count towards the time, as the whole child process is measured.
    ChildRun openpyxl = best(2, [&] {
        execl("/usr/bin/python3", "python3", openpyxlScript.c_str(), book.c_str(), openpyxlOut.c_str(),
              static_cast<char*>(nullptr));
        // Reached only if /usr/bin/python3 could not be started.
        return false;
    });
    // Three times the sheet XML plus a fixed 30 MiB, so 20 MiB of XML would allow 90 MiB. The
    // budget is printed beside the peak and does not affect the exit status.
    double budgetMiB = 3.0 * mib(static_cast<double>(sheetXml)) + 30;
    // The other tool's wall time over ours, so 4.0 means radoz took a quarter of the time.
    std::printf("xlsx_vs_ssconvert ratio=%.1f\n", ssconvert.wall / ours.wall);
    std::printf("xlsx_vs_openpyxl ratio=%.1f\n", openpyxl.wall / ours.wall);
    std::printf("xlsx: 1000000 cells, %zu bytes, %.1f MiB of sheet XML\n", bytes.size(), mib(static_cast<double>(sheetXml)));
    std::printf("xlsx: radoz %.3f s (%.3f s CPU), ssconvert %.3f s, openpyxl %.3f s\n", ours.wall, ours.cpu,
                ssconvert.wall, openpyxl.wall);
    std::printf("xlsx: radoz peak memory %.1f MiB (budget %.1f MiB), ssconvert %.1f MiB, openpyxl %.1f MiB\n",
                ours.peakKiB / 1024.0, budgetMiB, ssconvert.peakKiB / 1024.0, openpyxl.peakKiB / 1024.0);
    fs::remove_all(work);
    return 0;
}
