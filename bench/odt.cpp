// ODT conversion speed and memory on the large generated document
// (bench/office_document.h): pandoc writes it as DOCX and LibreOffice saves
// that as ODT (pandoc's own ODT when LibreOffice is not installed); radoz
// and `pandoc -f odt -t gfm` convert it in the same run. The ratios compare
// wall time and CPU time (the steadier figure on a shared machine).
#include <fcntl.h>

#include <iterator>

#include "bench/office_document.h"
#include "odf/odf_package.h"

using namespace qor::bench;

int main() {
    fs::path work = fs::temp_directory_path() / "qor-bench-odt";
    fs::create_directories(work);
    writePng(work / "pic0.png", 40);
    writePng(work / "pic1.png", 200);
    std::ofstream(work / "large.md") << largeMarkdown();
    const std::string dir = "'" + work.string() + "'";
    std::string producer = "LibreOffice";
    std::string make = "cd " + dir + " && pandoc large.md -o large.docx && soffice -env:UserInstallation=file://" +
                       work.string() + "/profile --headless --convert-to odt large.docx >/dev/null 2>&1";
    if (std::system("command -v soffice >/dev/null") != 0 || std::system(make.c_str()) != 0 ||
        !fs::exists(work / "large.odt")) {
        producer = "pandoc";
        make = "cd " + dir + " && pandoc large.md -o large.odt";
        if (std::system(make.c_str()) != 0) {
            std::fprintf(stderr, "bench_odt: pandoc is needed to make the document\n");
            return 1;
        }
    }
    std::ifstream in(work / "large.odt", std::ios::binary);
    qor::odf::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::uint64_t xmlBytes = 0;
    for (const auto& [name, data] : qor::odf::readPackage(bytes).parts)
        if (name.ends_with(".xml")) xmlBytes += data.size();

    std::string odt = (work / "large.odt").string();
    ChildRun ours = best(5, [&] {
        const int sink = open("/dev/null", O_WRONLY);
        dup2(sink, STDOUT_FILENO);
        execl(QOR_RADOZ, "radoz", "--converted-at", "2024-01-01T00:00:00.000Z", odt.c_str(), static_cast<char*>(nullptr));
        return false;
    });
    ChildRun theirs = best(2, [&] {
        execlp("pandoc", "pandoc", "-f", "odt", "-t", "gfm", odt.c_str(), "-o", "/dev/null", static_cast<char*>(nullptr));
        return false;
    });
    double budgetMiB = 3.0 * mib(static_cast<double>(xmlBytes)) + 30;
    std::printf("odt_vs_pandoc ratio=%.1f\n", theirs.wall / ours.wall);
    std::printf("odt_vs_pandoc_cpu ratio=%.1f\n", theirs.cpu / ours.cpu);
    std::printf("odt: made by %s, %zu bytes, %.1f MiB of XML\n", producer.c_str(), bytes.size(),
                mib(static_cast<double>(xmlBytes)));
    std::printf("odt: radoz %.3f s (%.3f s CPU), pandoc %.3f s (%.3f s CPU)\n", ours.wall, ours.cpu, theirs.wall,
                theirs.cpu);
    std::printf("odt: radoz peak memory %.1f MiB (budget %.1f MiB), pandoc %.1f MiB\n", ours.peakKiB / 1024.0, budgetMiB,
                theirs.peakKiB / 1024.0);
    fs::remove_all(work);
    return 0;
}
