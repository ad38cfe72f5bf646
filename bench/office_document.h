// What the DOCX and ODT benchmarks share: the large generated document
// (over 300 pages of headings, paragraphs, nested lists and tables, with a
// few pictures) as Markdown for pandoc, the comparison with pandoc, and
// documents of many tiny paragraphs.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/child_run.h"

namespace qor::bench {

namespace fs = std::filesystem;

// A 2x2 RGB PNG whose image data is a stored (uncompressed) zlib stream.
inline void writePng(const fs::path& path, unsigned char shade) {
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
inline std::string largeMarkdown() {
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

// Times the radoz command `radoz` (best of 5 runs) and `pandoc -f FROM -t gfm`
// (best of 2) on `document` and prints "{label}_vs_pandoc" ratios of wall and
// CPU time, then the absolute figures. The memory budget is 3 times the
// document's XML (`xmlBytes`) plus 30 MiB.
// The best of `runs` conversions of the document by the radoz command.
inline ChildRun radozRuns(int runs, const char* radoz, const fs::path& document) {
    const std::string path = document.string();
    return best(runs, [&] {
        const int sink = open("/dev/null", O_WRONLY);
        dup2(sink, STDOUT_FILENO);
        execl(radoz, "radoz", "--converted-at", "2024-01-01T00:00:00.000Z", path.c_str(), static_cast<char*>(nullptr));
        return false;
    });
}

// `label` names the figures; pandoc reads the document as `pandocFrom`
// (the label when not given).
inline void compareWithPandoc(const std::string& label, const char* radoz, const fs::path& document,
                              std::uint64_t documentBytes, std::uint64_t xmlBytes, const std::string& madeBy,
                              const char* pandocFrom = nullptr) {
    const std::string path = document.string();
    ChildRun ours = radozRuns(5, radoz, document);
    ChildRun theirs = best(2, [&] {
        execlp("pandoc", "pandoc", "-f", pandocFrom ? pandocFrom : label.c_str(), "-t", "gfm", path.c_str(), "-o",
               "/dev/null", static_cast<char*>(nullptr));
        return false;
    });
    const char* name = label.c_str();
    double budgetMiB = 3.0 * mib(static_cast<double>(xmlBytes)) + 30;
    std::printf("%s_vs_pandoc ratio=%.1f\n", name, theirs.wall / ours.wall);
    std::printf("%s_vs_pandoc_cpu ratio=%.1f\n", name, theirs.cpu / ours.cpu);
    std::printf("%s: made by %s, %llu bytes, %.1f MiB of XML\n", name, madeBy.c_str(),
                static_cast<unsigned long long>(documentBytes), mib(static_cast<double>(xmlBytes)));
    std::printf("%s: radoz %.3f s (%.3f s CPU), pandoc %.3f s (%.3f s CPU)\n", name, ours.wall, ours.cpu, theirs.wall,
                theirs.cpu);
    std::printf("%s: radoz peak memory %.1f MiB (budget %.1f MiB), pandoc %.1f MiB\n", name, ours.peakKiB / 1024.0,
                budgetMiB, theirs.peakKiB / 1024.0);
}

// Documents of many one-run paragraphs, the shape that costs most per byte
// of XML, made by `make` (which also gives the size of their XML). pandoc's
// time grows faster than such a document (20,000 DOCX paragraphs take it
// about 4 s, 200,000 over 7 minutes), so it reads one of 50,000; radoz also
// reads one of 2,000,000, whose peak must stay within the same budget of 3
// times the XML plus 30 MiB.
inline void compareManyBlocks(const std::string& format, const char* radoz, const fs::path& work,
                              const std::function<std::vector<std::uint8_t>(std::size_t, std::uint64_t&)>& make) {
    auto write = [&](std::size_t count, std::uint64_t& xmlBytes) {
        std::vector<std::uint8_t> bytes = make(count, xmlBytes);
        fs::path path = work / ("blocks-" + std::to_string(count) + "." + format);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return std::pair{path, bytes.size()};
    };
    std::uint64_t fewXml = 0, manyXml = 0;
    auto [few, fewBytes] = write(50'000, fewXml);
    compareWithPandoc(format + "_blocks", radoz, few, fewBytes, fewXml, "the benchmark", format.c_str());
    auto [many, manyBytes] = write(2'000'000, manyXml);
    ChildRun ours = radozRuns(3, radoz, many);
    std::printf("%s_blocks: 2,000,000 paragraphs (%.1f MiB of XML, %.1f MiB file): radoz %.3f s (%.3f s CPU), "
                "peak memory %.1f MiB (budget %.1f MiB)\n",
                format.c_str(), mib(static_cast<double>(manyXml)), mib(static_cast<double>(manyBytes)), ours.wall,
                ours.cpu, ours.peakKiB / 1024.0, 3.0 * mib(static_cast<double>(manyXml)) + 30);
}

}  // namespace qor::bench
