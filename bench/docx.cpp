// DOCX conversion speed and memory on a large generated document (over 300
// pages of headings, paragraphs, nested lists and tables, with a few
// pictures), made by pandoc and converted by radoz and by
// `pandoc -f docx -t gfm` in the same run. Each command runs in a child
// process of its own, so that its times and peak memory are its own. The ratios compare
// wall time and CPU time (the steadier figure on a shared machine).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bench/child_run.h"
#include "fw/json.h"
#include "ooxml/opc_package.h"

namespace {

namespace fs = std::filesystem;
using qor::bench::best;
using qor::bench::ChildRun;
using qor::fw::Json;

// A 2x2 RGB PNG whose image data is a stored (uncompressed) zlib stream.
void writePng(const fs::path& path, unsigned char shade) {
    auto crc = [](const std::string& data) {
        unsigned long c = 0xFFFFFFFFul;
        for (unsigned char b : data) {
            c ^= b;
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320ul & (0ul - (c & 1ul)));
        }
        return ~c & 0xFFFFFFFFul;
    };
    auto be32 = [](unsigned long v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    auto chunk = [&](const std::string& tag, const std::string& data) {
        return be32(data.size()) + tag + data + be32(crc(tag + data));
    };
    std::string raw;
    for (int row = 0; row < 2; ++row) raw += std::string(1, '\0') + std::string(6, char(shade));
    unsigned long a = 1, b = 0;
    for (unsigned char c : raw) a = (a + c) % 65521, b = (b + a) % 65521;
    std::string zlib = std::string("\x78\x01\x01", 3) + char(raw.size()) + '\0' + char(~raw.size()) + '\xFF' + raw +
                       be32((b << 16) | a);
    std::string png = std::string("\x89PNG\r\n\x1a\n", 8) +
                      chunk("IHDR", be32(2) + be32(2) + std::string("\x08\x02\x00\x00\x00", 5)) + chunk("IDAT", zlib) +
                      chunk("IEND", "");
    std::ofstream(path, std::ios::binary) << png;
}

// About 330 pages of text at roughly 500 words a page.
std::string largeMarkdown() {
    std::string md;
    for (int s = 0; s < 1100; ++s) {
        std::string n = std::to_string(s);
        md += "# Section " + n + "\n\n";
        md += "Revenue in region " + n + " rose by **12%** compared with last year; see [the appendix](https://example.com/" + n +
              ") and `call(x)` for details. The committee reviewed the figures, the forecasts and the risks of every "
              "business line, and asked for a summary of the changes in the coming quarter.\n\n";
        md += "1. First point of section " + n + "\n2. Second point\n    - nested detail one\n    - nested detail two\n3. Third point\n\n";
        md += "| Item | Q1 | Q2 |\n|---|---|---|\n| Sales " + n + " | 10 | 12 |\n| Costs | 7 | *8* |\n\n";
        md += "> A quoted remark about section " + n + " that spans one sentence.\n\n";
        if (s % 250 == 0) md += "![Chart " + n + "](pic" + std::to_string(s / 250 % 2) + ".png)\n\n";
    }
    return md;
}

double mib(double bytes) { return bytes / 1048576.0; }

}  // namespace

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
