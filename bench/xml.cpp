// Our XML parser against pugixml on large generated parts shaped like a
// word-processing body (document.xml) and a spreadsheet (sheet1.xml). Both
// engines' element counts are checked against each other before timing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "fw/xml.h"

#ifdef QOR_HAVE_PUGIXML
#include <pugixml.hpp>
#endif

namespace {

using namespace qor::fw;

// Each paragraph yields 18 elements: four for the paragraph and its properties, four for each of
// three runs, and two more for bold and italic in the middle run. With the document, body and
// section elements, 60,000 paragraphs make 1,080,003.
std::string documentXml(std::size_t paragraphs) {
    // The declaration is a raw literal to spare escaping its quotes. The line break belongs to the
    // ordinary literal after it, because a raw one would keep \r\n as four characters.
    std::string s = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                    "\r\n<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>";
    for (std::size_t i = 0; i < paragraphs; ++i) {
        s += "<w:p w:rsidR=\"00A12B3C\" w:rsidRDefault=\"00A12B3C\"><w:pPr><w:pStyle w:val=\"Normal\"/>"
             "<w:spacing w:after=\"120\" w:line=\"276\" w:lineRule=\"auto\"/></w:pPr>";
        for (int r = 0; r < 3; ++r) {
            s += "<w:r><w:rPr>";
            if (r == 1) s += "<w:b/><w:i/>";
            s += "<w:sz w:val=\"22\"/></w:rPr><w:t xml:space=\"preserve\">";
            // One run in seven carries entities, so the parser also has to decode text and not
            // just scan it. The position shifts with the paragraph: in paragraph 6 it is the
            // middle run, as 6 + 1 = 7.
            s += (i + r) % 7 == 0 ? "Fish &amp; chips, 5 &lt; 6 " : "The quick brown fox jumps over the lazy dog ";
            s += std::to_string(i);
            s += "</w:t></w:r>";
        }
        s += "</w:p>";
    }
    return s + "<w:sectPr/></w:body></w:document>";
}

// Rows count from 1, as cell references do. Each gives 17 elements, the row and a cell with its
// value for eight columns, so 60,000 rows with the two outer elements make 1,020,002.
std::string sheetXml(std::size_t rows) {
    std::string s = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                    "\r\n<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    for (std::size_t r = 1; r <= rows; ++r) {
        s += "<row r=\"" + std::to_string(r) + "\" spans=\"1:8\">";
        for (char c = 'A'; c <= 'H'; ++c) {
            const std::string ref = std::string(1, c) + std::to_string(r);
            // Column A holds shared string indexes from 0 to 96. The strings themselves are not
            // needed, as the sheet is parsed as plain XML.
            if (c == 'A') s += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(r % 97) + "</v></c>";
            else s += "<c r=\"" + ref + "\" s=\"1\"><v>" + std::to_string(r * (c - 'A') * 0.25) + "</v></c>";
        }
        s += "</row>";
    }
    return s + "</sheetData></worksheet>";
}

// Walks the tree with its own stack, so deep nesting cannot exhaust the call stack. Nodes come off
// in no document order, which does not matter for a count. Text nodes are pushed too and dropped
// at the element test.
std::size_t countOurs(const xml::Node& root) {
    std::size_t n = 0;
    std::vector<const xml::Node*> stack{&root};
    while (!stack.empty()) {
        const xml::Node* node = stack.back();
        stack.pop_back();
        if (!node->isElement()) continue;
        ++n;
        for (const xml::Node* child : node->children) stack.push_back(child);
    }
    return n;
}

// Best of several runs, in MB/s.
double throughput(const std::string& text, const std::function<void()>& parse) {
    // Keeps the highest rate, which is the shortest run. MB means 1,000,000 bytes here, so 50 MB
    // parsed in 0.1 s counts as 500 MB/s.
    double best = 0;
    for (int run = 0; run < 7; ++run) {
        const auto start = std::chrono::steady_clock::now();
        parse();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::max(best, static_cast<double>(text.size()) / 1e6 / seconds);
    }
    return best;
}

}  // namespace

int main() {
    const std::pair<const char*, std::string> parts[] = {{"document.xml", documentXml(60000)},
                                                         {"sheet1.xml", sheetXml(60000)}};
    double oursTotal = 0, theirsTotal = 0;
    std::string figures;
    char line[256];
    for (const auto& [name, text] : parts) {
        // Counting happens within the same statement because the parse result is a temporary that
        // is gone once the statement ends.
        const std::size_t ourCount = countOurs(*xml::parse(text).root());
        const double ours = throughput(text, [&] { (void)xml::parse(text); });
        oursTotal += ours;
#ifdef QOR_HAVE_PUGIXML
        {
            pugi::xml_document check;
            check.load_buffer(text.data(), text.size());
            std::size_t theirCount = 0;
            for (auto node : check.select_nodes("//*")) theirCount += node.node() ? 1 : 0;
            if (theirCount != ourCount) {
                std::printf("element counts differ on %s: ours %zu, pugixml %zu\n", name, ourCount, theirCount);
                return 1;
            }
        }
        // The document is created and destroyed inside the callback, so freeing the tree is timed
        // for pugixml as it is for our parser.
        const double theirs = throughput(text, [&] {
            pugi::xml_document doc;
            doc.load_buffer(text.data(), text.size());
        });
        theirsTotal += theirs;
        // Ours over theirs, because these are rates and not times: above 1 still means ours is
        // faster.
        std::snprintf(line, sizeof line, "%s: %.1f MB, ours %.0f MB/s, pugixml %.0f MB/s, ratio %.2f\n", name,
                      text.size() / 1e6, ours, theirs, ours / theirs);
        figures += line;
#else
        std::snprintf(line, sizeof line, "%s: %.1f MB, ours %.0f MB/s (pugixml not available)\n", name,
                      text.size() / 1e6, ours);
        figures += line;
#endif
    }
    // The total stays 0 when pugixml is not built in, so the ratio line is left out and nothing is
    // divided by zero. The ratio compares sums of rates, so both parts count regardless of their
    // size. The per-part lines were held back in figures so that this line comes first.
    if (theirsTotal > 0) std::printf("xml_parse_vs_pugixml ratio=%.2f\n", oursTotal / theirsTotal);
    std::fputs(figures.c_str(), stdout);
    return 0;
}
