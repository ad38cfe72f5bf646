// Text PDFs made by real producers (scripts/fixtures/make_pdf_conversion_fixtures.sh),
// converted end to end through the library entry and checked against
// poppler's pdftotext when it is installed: the words of our Markdown and
// of pdftotext agree in order. The tagged LibreOffice export is also checked
// against the DOCX it was made from: the same headings, list items and
// table rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "core/tests/fixture_conversion.h"

namespace qor::pdf {
namespace {

namespace fs = std::filesystem;
using qor::testing::commandOutput;
using qor::testing::convertFile;
using qor::testing::words;

const fs::path kText = fs::path(QOR_SOURCE_DIR) / "pdf/tests/conversion_fixtures";

// Ligatures spelled out, so that both sides count "ﬁ" and "fi" as the same letters.
std::string withoutLigatures(std::string text) {
    static const std::pair<const char*, const char*> kLigatures[] = {
        {"\uFB00", "ff"}, {"\uFB01", "fi"}, {"\uFB02", "fl"}, {"\uFB03", "ffi"}, {"\uFB04", "ffl"}};
    for (const auto& [ligature, letters] : kLigatures)
        for (std::size_t at; (at = text.find(ligature)) != std::string::npos;) text.replace(at, 3, letters);
    return text;
}

// The length of the longest common subsequence of two word lists.
std::size_t commonInOrder(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::size_t> row(b.size() + 1, 0), next(b.size() + 1, 0);
    for (std::size_t i = a.size(); i-- > 0;) {
        for (std::size_t j = b.size(); j-- > 0;)
            next[j] = a[i] == b[j] ? row[j + 1] + 1 : std::max(row[j], next[j + 1]);
        std::swap(row, next);
    }
    return row[0];
}

class PopplerWords : public ::testing::TestWithParam<const char*> {};

TEST_P(PopplerWords, RecallAndPrecisionInOrder) {
    if (commandOutput("command -v pdftotext").empty()) GTEST_SKIP() << "pdftotext is not installed";
    const fs::path file = kText / GetParam();
    // pdftotext joins words hyphenated at line ends, as "drop" does.
    auto result = convertFile(file, fw::Json::Object{{"pdfLineHyphens", "drop"}});
    std::vector<std::string> ours = words(withoutLigatures(result.output.markdown));
    std::vector<std::string> theirs = words(withoutLigatures(commandOutput("pdftotext '" + file.string() + "' -")));
    ASSERT_FALSE(theirs.empty());
    const double common = static_cast<double>(commonInOrder(ours, theirs));
    EXPECT_GE(common / static_cast<double>(theirs.size()), 0.98) << "recall\n" << result.output.markdown;
    EXPECT_GE(common / static_cast<double>(ours.size()), 0.98) << "precision\n" << result.output.markdown;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PopplerWords,
                         ::testing::Values("lo-report-tagged.pdf", "lo-report-untagged.pdf", "cairo-report.pdf",
                                           "gs-type1.pdf", "gs-type3.pdf", "reportlab-differences.pdf",
                                           "latex-ligatures.pdf"),
                         [](const auto& info) {
                             std::string name = info.param;
                             name = name.substr(0, name.find('.'));
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// pdftotext scatters rotated text over many lines; the run keeps it whole.
TEST(RotatedText, StaysOneRun) {
    EXPECT_EQ(convertFile(kText / "reportlab-rotated.pdf").output.markdown, "Rotated thirty degrees\n");
}

// The lines of a Markdown text that carry structure: headings, list items
// and table rows (without the delimiter row), trimmed.
std::vector<std::string> structureLines(const std::string& markdown) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < markdown.size()) {
        std::size_t end = markdown.find('\n', start);
        if (end == std::string::npos) end = markdown.size();
        std::string line = markdown.substr(start, end - start);
        start = end + 1;
        line.erase(0, line.find_first_not_of(' '));
        bool heading = line.starts_with("#");
        bool item = line.starts_with("- ") || (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])) &&
                                               line.find(". ") != std::string::npos);
        bool row = line.starts_with("|") && line.find("---") == std::string::npos;
        if (heading || item || row) out.push_back(line);
    }
    return out;
}

TEST(TaggedExport, KeepsTheHeadingsListsAndTablesOfItsSource) {
    auto pdf = convertFile(kText / "lo-report-tagged.pdf");
    auto docx = convertFile(kText / "lo-report.docx");
    EXPECT_EQ(structureLines(pdf.output.markdown), structureLines(docx.output.markdown)) << pdf.output.markdown << "\n----\n" << docx.output.markdown;
}

}  // namespace
}  // namespace qor::pdf
