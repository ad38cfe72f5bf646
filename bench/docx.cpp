// DOCX conversion speed and memory on the large generated document
// (bench/office_document.h), made by pandoc and converted by radoz and by
// `pandoc -f docx -t gfm` in the same run. The ratios compare wall time and
// CPU time (the steadier figure on a shared machine).
#include <fcntl.h>

#include <iterator>

#include "bench/office_document.h"
#include "fw/json.h"
#include "ooxml/opc_package.h"

using namespace qor::bench;
using qor::fw::Json;

int main() {
    fs::path work = fs::temp_directory_path() / "qor-bench-docx";
    fs::create_directories(work);
    writePng(work / "pic0.png", 40);
    writePng(work / "pic1.png", 200);
    std::ofstream(work / "large.md") << largeMarkdown();
    std::string make = "cd '" + work.string() + "' && pandoc large.md -o large.docx";
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "bench_docx: pandoc is needed to make the document\n");
        return 1;
    }
    std::ifstream in(work / "large.docx", std::ios::binary);
    Json::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    std::uint64_t xmlBytes = 0;
    for (const auto& [name, data] : qor::ooxml::readPackage(bytes).parts)
        if (name.ends_with(".xml")) xmlBytes += data.size();

    std::string docx = (work / "large.docx").string();
    ChildRun ours = best(5, [&] {
        const int sink = open("/dev/null", O_WRONLY);
        dup2(sink, STDOUT_FILENO);
        execl(QOR_RADOZ, "radoz", "--converted-at", "2024-01-01T00:00:00.000Z", docx.c_str(), static_cast<char*>(nullptr));
        return false;
    });
    ChildRun theirs = best(2, [&] {
        execlp("pandoc", "pandoc", "-f", "docx", "-t", "gfm", docx.c_str(), "-o", "/dev/null", static_cast<char*>(nullptr));
        return false;
    });
    double budgetMiB = 3.0 * mib(static_cast<double>(xmlBytes)) + 30;
    std::printf("docx_vs_pandoc ratio=%.1f\n", theirs.wall / ours.wall);
    std::printf("docx_vs_pandoc_cpu ratio=%.1f\n", theirs.cpu / ours.cpu);
    std::printf("docx: %zu bytes, %.1f MiB of XML\n", bytes.size(), mib(static_cast<double>(xmlBytes)));
    std::printf("docx: radoz %.3f s (%.3f s CPU), pandoc %.3f s (%.3f s CPU)\n", ours.wall, ours.cpu, theirs.wall,
                theirs.cpu);
    std::printf("docx: radoz peak memory %.1f MiB (budget %.1f MiB), pandoc %.1f MiB\n", ours.peakKiB / 1024.0, budgetMiB,
                theirs.peakKiB / 1024.0);
    fs::remove_all(work);
    return 0;
}
