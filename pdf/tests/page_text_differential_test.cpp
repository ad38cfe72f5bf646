// Our page text against pdftotext's on every producer fixture: the words of
// each page, in content order (`pdftotext -raw`), must match with recall
// and precision of at least 0.98. Skipped when pdftotext is absent
// (scripts/setup installs poppler-utils).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/tests/fixture_conversion.h"
#include "pdf/page_text.h"
#include "pdf/tests/pdf_test_util.h"

namespace qor::pdf {
namespace {

// Splits at runs of whitespace, so differences in line breaks or in the number of spaces do not
// count against a page.
std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

// The length of the longest common subsequence: the words found in order.
std::size_t inOrder(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    // One row of the usual table is enough: after each word of `a`, row[j] is the best length
    // against the first j words of `b`. For a = x y and b = y x y the row goes from 0 0 0 0 to 0 0
    // 1 1 and then 0 1 1 2, so the result is 2.
    std::vector<std::size_t> row(b.size() + 1, 0);
    for (const std::string& word : a) {
        std::size_t diagonal = 0;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // The old row[j] must be saved before it is overwritten, since the next column needs
            // it as its diagonal. Reading the new value instead could match one word of `a` twice.
            std::size_t above = row[j];
            row[j] = word == b[j - 1] ? diagonal + 1 : std::max(row[j], row[j - 1]);
            diagonal = above;
        }
    }
    return row[b.size()];
}

TEST(PdfPageTextDifferential, WordsMatchPdftotextOnEveryProducerFixture) {
    if (qor::testing::commandOutput("command -v pdftotext 2>/dev/null").empty()) GTEST_SKIP() << "pdftotext is absent";
    std::vector<std::filesystem::path> files;
    for (const char* folder : {"fixtures", "text_fixtures"}) {
        for (const auto& entry : std::filesystem::directory_iterator(std::string(QOR_SOURCE_DIR) + "/pdf/tests/" + folder)) {
            if (entry.path().extension() == ".pdf" && !entry.path().filename().string().starts_with("damaged-")) {
                files.push_back(entry.path());
            }
        }
    }
    std::size_t checked = 0;
    for (const std::filesystem::path& file : files) {
        std::string name = file.filename().string();
        SCOPED_TRACE(name);
        // The file name tells whether a password is needed: "enc-" files need one unless their
        // name contains "empty" or "clear". The same answer drives both our reader and pdftotext's
        // -upw.
        bool needsPassword = name.starts_with("enc-") && name.find("empty") == std::string::npos &&
                             name.find("clear") == std::string::npos;
        std::ifstream in(file, std::ios::binary);
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ReadOptions options;
        if (needsPassword) options.password = "user";
        options.legacyRc4 = true;
        auto document = readDocument(bytes, options);
        for (std::size_t page = 0; page < document->pages.size(); ++page) {
            // pdftotext counts pages from 1 and ours from 0; giving the same number to -f and -l
            // prints that one page.
            std::string number = std::to_string(page + 1);
            auto theirs = words(qor::testing::commandOutput("pdftotext -raw -enc UTF-8 -f " + number + " -l " + number +
                                                            (needsPassword ? " -upw user '" : " '") +
                                                            file.string() + "' - 2>/dev/null"));
            auto ours = words(pageText(*document, page));
            std::size_t common = inOrder(ours, theirs);
            // Recall first, then precision: with 100 words on their side, 98 must be found in
            // order. A page without words on both sides passes as 0 >= 0.
            EXPECT_GE(common, 0.98 * static_cast<double>(theirs.size())) << "page " << number;
            EXPECT_GE(common, 0.98 * static_cast<double>(ours.size())) << "page " << number;
            ++checked;
        }
    }
    // Keeps the test from passing on next to nothing if the folders or the name filter leave too
    // few files.
    EXPECT_GE(checked, 20u);
}

}  // namespace
}  // namespace qor::pdf
