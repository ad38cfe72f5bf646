// ODS conversion speed and memory: the large workbook of the XLSX benchmark
// (1,000,000 cells over four sheets) saved as ODS by LibreOffice Calc, then
// converted to CSV by radoz and by Gnumeric's ssconvert, each in a child
// process. Without LibreOffice there is no workbook and nothing to measure.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bench/child_run.h"
#include "bench/large_workbook.h"
#include "odf/odf_package.h"

namespace {

namespace fs = std::filesystem;
using qor::bench::best;
using qor::bench::mib;
using qor::bench::ChildRun;

}  // namespace

int main() {
    if (std::system("command -v soffice >/dev/null 2>&1") != 0) {
        std::printf("ods: skipped, LibreOffice (soffice) is not installed\n");
        return 0;
    }
    fs::path work = fs::temp_directory_path() / "qor-bench-ods";
    fs::create_directories(work);
    std::string xlsx = (work / "large.xlsx").string();
    if (!qor::bench::makeLargeWorkbook(work, xlsx)) {
        std::fprintf(stderr, "bench_ods: python3-xlsxwriter is needed to make the workbook\n");
        return 1;
    }
    std::string save = "soffice -env:UserInstallation=file://" + (work / "profile").string() +
                       " --headless --convert-to ods --outdir '" + work.string() + "' '" + xlsx + "' >/dev/null 2>&1";
    std::string book = (work / "large.ods").string();
    if (std::system(save.c_str()) != 0 || !fs::exists(book)) {
        std::fprintf(stderr, "bench_ods: LibreOffice could not save the workbook as ODS\n");
        return 1;
    }
    std::ifstream in(book, std::ios::binary);
    qor::odf::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::uint64_t contentXml = qor::odf::readPackage(bytes).part("content.xml")->size();

    ChildRun ours = qor::bench::radozToCsv(book, 5);
    ChildRun ssconvert = qor::bench::ssconvertToCsv(book, (work / "ssconvert-%n.csv").string(), 2);
    double budgetMiB = 3.0 * mib(static_cast<double>(contentXml)) + 30;
    std::printf("ods_vs_ssconvert ratio=%.1f\n", ssconvert.wall / ours.wall);
    std::printf("ods: 1000000 cells, %zu bytes, %.1f MiB of content XML\n", bytes.size(), mib(static_cast<double>(contentXml)));
    std::printf("ods: radoz %.3f s (%.3f s CPU), ssconvert %.3f s (%.3f s CPU)\n", ours.wall, ours.cpu, ssconvert.wall,
                ssconvert.cpu);
    std::printf("ods: radoz peak memory %.1f MiB (budget %.1f MiB), ssconvert %.1f MiB\n", ours.peakKiB / 1024.0,
                budgetMiB, ssconvert.peakKiB / 1024.0);
    fs::remove_all(work);
    return 0;
}
