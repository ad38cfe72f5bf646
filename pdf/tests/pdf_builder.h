// Builds small PDF documents in tests: pages with their content streams and
// resources, fonts, forms, and a structure tree given as object bodies.
#pragma once

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "pdf/document.h"
#include "pdf/tests/pdf_test_util.h"

namespace qor::pdf::testing {

// The bytes of a page text fixture (pdf/tests/text_fixtures/, made by
// scripts/fixtures/make_pdf_page_text_fixtures.sh).
inline std::vector<std::uint8_t> readTextFixture(const std::string& name) {
    std::ifstream in(std::string(QOR_SOURCE_DIR) + "/pdf/tests/text_fixtures/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PdfBuilder {
public:
    // Adds an object body and returns its number.
    int add(std::string body) {
        objects_.push_back(std::move(body));
        return static_cast<int>(objects_.size());
    }
    // Reserves a number for an object whose body is given later with `set`
    // (objects that refer to each other).
    int reserve() { return add("null"); }
    void set(int number, std::string body) { objects_[static_cast<std::size_t>(number - 1)] = std::move(body); }

    // A stream object with `dict` entries besides /Length.
    int stream(const std::string& data, const std::string& dict = "") {
        return add("<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
    }
    // A form XObject drawing `content` with the given resources.
    int form(const std::string& content, const std::string& resources = "", const std::string& extra = "") {
        std::string dict = "/Type /XObject /Subtype /Form /BBox [0 0 1000 1000] " + extra;
        if (!resources.empty()) dict += " /Resources " + resources;
        return stream(content, dict);
    }

    // A Helvetica font with every width of codes 32 to 126 set to 500, so
    // that a character advances half the font size.
    int font(const std::string& baseFont = "Helvetica") {
        std::string widths;
        for (int code = 32; code <= 126; ++code) widths += "500 ";
        return add("<< /Type /Font /Subtype /Type1 /BaseFont /" + baseFont +
                   " /FirstChar 32 /LastChar 126 /Widths [" + widths + "] /Encoding /WinAnsiEncoding >>");
    }
    // Resources naming the half-em font F1 (and F2 in bold), plus `extra` entries.
    std::string resources(const std::string& extra = "") {
        if (!font_) {
            font_ = font();
            boldFont_ = font("Helvetica-Bold");
        }
        return "<< /Font << /F1 " + ref(font_) + " /F2 " + ref(boldFont_) + " >> " + extra + " >>";
    }

    // A page of one content stream; resources default to `resources()`.
    // Returns the page object's number.
    int page(const std::string& content, std::string pageResources = "") {
        return pageWithContents(ref(stream(content)), std::move(pageResources));
    }
    // A page whose /Contents entry is written as given.
    int pageWithContents(const std::string& contents, std::string pageResources = "") {
        if (pageResources.empty()) pageResources = resources();
        int number = add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + pageResources +
                         " /Contents " + contents + " >>");
        pages_.push_back(number);
        return number;
    }

    // Extra entries of the catalog (a /StructTreeRoot, /MarkInfo).
    void catalog(std::string entries) { catalogEntries_ = std::move(entries); }

    static std::string ref(int number) { return std::to_string(number) + " 0 R"; }

    // The file's bytes (object 1 is the catalog, 2 the page tree).
    std::string bytes() const {
        std::vector<std::string> objects = objects_;
        std::string kids;
        for (int page : pages_) kids += ref(page) + " ";
        objects[0] = "<< /Type /Catalog /Pages 2 0 R " + catalogEntries_ + " >>";
        objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages_.size()) + " >>";
        return buildPdf(objects);
    }

    // The document read from `bytes()`; it keeps its bytes alive.
    std::shared_ptr<Document> open() {
        file_ = std::make_shared<std::vector<std::uint8_t>>(bytesOf(bytes()));
        std::shared_ptr<Document> document = readDocument(*file_);
        return {document.get(), [document, file = file_](Document*) {}};
    }

private:
    std::vector<std::string> objects_{"null", "null"};  // 1 and 2: the catalog and the page tree, written last
    std::vector<int> pages_;
    std::string catalogEntries_;
    int font_ = 0, boldFont_ = 0;
    std::shared_ptr<std::vector<std::uint8_t>> file_;
};

}  // namespace qor::pdf::testing
