// PDF conversion speed and memory: the large generated document of the DOCX
// benchmark, twice over (more than 500 pages), made into a DOCX by pandoc and
// into untagged and tagged PDFs by LibreOffice Writer, then converted by
// radoz, by poppler's pdftotext and by MuPDF's `mutool draw -F txt`, each in
// a child process. Without pandoc or LibreOffice there is nothing to measure.
#include <fcntl.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "bench/office_document.h"
#include "pdf/document.h"

using namespace qor::bench;

namespace {

bool haveCommand(const char* name) { return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0; }

// Runs a program with its standard output thrown away.
template <class... Args>
bool runQuiet(const char* program, Args... args) {
    const int sink = open("/dev/null", O_WRONLY);
    dup2(sink, STDOUT_FILENO);
    dup2(sink, STDERR_FILENO);
    execlp(program, program, args..., static_cast<char*>(nullptr));
    return false;
}

// Makes large-tagged.pdf and large-untagged.pdf in `work`.
bool makePdfs(const fs::path& work) {
    writePng(work / "pic0.png", 40);
    writePng(work / "pic1.png", 200);
    std::ofstream(work / "large.md") << largeMarkdown() << largeMarkdown();
    std::string folder = "'" + work.string() + "'";
    if (std::system(("cd " + folder + " && pandoc large.md -o large.docx").c_str()) != 0) return false;
    for (const char* variant : {"tagged", "untagged"}) {
        std::string filter = std::string("pdf:writer_pdf_Export:{\"UseTaggedPDF\":{\"type\":\"boolean\",\"value\":\"") +
                             (std::string(variant) == "tagged" ? "true" : "false") + "\"}}";
        std::string convert = "cd " + folder + " && soffice -env:UserInstallation=file://" + (work / "profile").string() +
                              " --headless --convert-to '" + filter + "' --outdir " + variant +
                              " large.docx >/dev/null 2>&1 && mv " + variant + "/large.pdf large-" + variant + ".pdf";
        if (std::system(convert.c_str()) != 0) return false;
    }
    return true;
}

void compare(const fs::path& file, const char* variant) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t pages = qor::pdf::readDocument(bytes)->pages.size();
    const std::string path = file.string();
    ChildRun ours = best(3, [&] { return runQuiet(QOR_RADOZ, "--converted-at", "2024-01-01T00:00:00.000Z", path.c_str()); });
    ChildRun pdftotext = best(3, [&] { return runQuiet("pdftotext", path.c_str(), "-"); });
    ChildRun mutool = best(3, [&] { return runQuiet("mutool", "draw", "-F", "txt", "-o", "/dev/null", path.c_str()); });
    std::string label = std::string("pdf") + (std::string(variant) == "tagged" ? "_tagged" : "");
    std::printf("%s_vs_pdftotext ratio=%.2f\n", label.c_str(), pdftotext.wall / ours.wall);
    std::printf("%s_vs_mutool ratio=%.2f\n", label.c_str(), mutool.wall / ours.wall);
    std::printf("%s: %zu pages, %.1f MiB; radoz %.3f s (%.3f s CPU), pdftotext %.3f s (%.3f s CPU), mutool %.3f s "
                "(%.3f s CPU)\n",
                variant, pages, mib(static_cast<double>(bytes.size())), ours.wall, ours.cpu, pdftotext.wall,
                pdftotext.cpu, mutool.wall, mutool.cpu);
    std::printf("%s: radoz peak memory %.1f MiB (budget %.1f MiB), pdftotext %.1f MiB, mutool %.1f MiB\n", variant,
                ours.peakKiB / 1024.0, mib(static_cast<double>(bytes.size())) + 100, pdftotext.peakKiB / 1024.0,
                mutool.peakKiB / 1024.0);
}

}  // namespace

int main() {
    for (const char* tool : {"pandoc", "soffice", "pdftotext", "mutool"}) {
        if (!haveCommand(tool)) {
            std::printf("pdf: skipped, %s is not installed\n", tool);
            return 0;
        }
    }
    fs::path work = fs::temp_directory_path() / "qor-bench-pdf";
    fs::create_directories(work);
    if (!makePdfs(work)) {
        std::fprintf(stderr, "bench_pdf: pandoc and LibreOffice could not make the documents\n");
        return 1;
    }
    compare(work / "large-untagged.pdf", "untagged");
    compare(work / "large-tagged.pdf", "tagged");
    fs::remove_all(work);
    return 0;
}
