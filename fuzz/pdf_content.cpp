// The page content interpreter on arbitrary content. The input (after its
// first byte) is the content of the one page of a small document, and also
// of a form that page can draw (so forms meet themselves); the page names a
// standard 14 font, a font with widths, a composite font and a picture. The
// first byte chooses the options. Nothing may escape extractPage, and what
// it gives must be sound: finite numbers, ordered rules, well-formed UTF-8.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "fw/utf8.h"
#include "pdf/document.h"
#include "pdf/page_items.h"
#include "pdf/page_text.h"
#include "pdf/syntax.h"
#include "pdf/tests/pdf_file.h"

namespace {

using namespace qor::pdf;

std::string streamObject(std::string_view content, const std::string& dict) {
    return "<< " + dict + " /Length " + std::to_string(content.size()) + " >>\nstream\n" + std::string(content) +
           "\nendstream";
}

std::string documentAround(std::string_view content) {
    std::string widths;
    for (int code = 32; code <= 126; ++code) widths += std::to_string(250 + code) + " ";
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 8 0 R /Resources << /Font << /F1 4 0 R "
        "/F2 5 0 R /F3 6 0 R >> /XObject << /Fm 9 0 R /Im 7 0 R >> >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Font /Subtype /TrueType /BaseFont /Custom-Bold /FirstChar 32 /LastChar 126 /Widths [" + widths +
            "] /Encoding << /Differences [65 /uni0391 /f_i /space] >> >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /Cid /Encoding /Identity-H /DescendantFonts [<< /Type /Font "
        "/Subtype /CIDFontType2 /BaseFont /Cid /DW 600 /W [1 [500 700]] /CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (Identity) /Supplement 0 >> >>] >>",
        streamObject("xxxx", "/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8"),
        streamObject(content, ""),
        streamObject(content, "/Type /XObject /Subtype /Form /Matrix [0.5 0 0 0.5 10 10]"),
    };
    return qor::pdf::testing::buildPdf(objects);
}

void checkText(const std::string& text) {
    if (!qor::fw::utf8::isWellFormed(asBytes(text))) std::abort();
}

void checkFinite(std::initializer_list<double> values) {
    for (double value : values)
        if (!std::isfinite(value)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::uint8_t mode = data[0];
    std::string file = documentAround(asText({data + 1, size - 1}));
    std::vector<std::uint8_t> bytes(file.begin(), file.end());
    std::shared_ptr<Document> document = readDocument(bytes);  // well-formed by construction

    ExtractOptions options{.formOpBudget = mode & 1 ? 50 : kDefaultFormOpBudget,
                           .rules = (mode & 2) != 0,
                           .images = (mode & 4) != 0,
                           .cellKerns = (mode & 8) != 0};
    PageExtraction page = extractPage(*document, 0, options);
    std::vector<TextRun> runs;
    for (const PageItem& item : page.items) {
        switch (item.kind) {
        case PageItem::Kind::Text:
            checkFinite({item.text.x, item.text.y, item.text.fontSize, item.text.xEnd});
            checkText(item.text.text);
            if (item.text.text.empty()) std::abort();
            runs.push_back(item.text);
            break;
        case PageItem::Kind::Rule:
            checkFinite({item.rule.x0, item.rule.y0, item.rule.x1, item.rule.y1});
            if (item.rule.x0 > item.rule.x1 || item.rule.y0 > item.rule.y1) std::abort();
            break;
        case PageItem::Kind::Picture:
            if (item.picture.hasData) std::abort();
            checkText(item.picture.detail);
            break;
        }
    }
    for (const qor::core::Loss& loss : page.losses) {
        if (loss.code.empty()) std::abort();
        checkText(loss.detail);
    }
    checkText(linesOfRuns(runs));
    return 0;
}
