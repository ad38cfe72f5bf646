// Spreadsheets and presentations made by LibreOffice
// (scripts/fixtures/make_ods_fixtures.sh, make_odp_fixtures.sh), converted
// end to end through the library entry, and checked against LibreOffice
// itself when it is installed: each sheet's CSV against Calc's CSV export of
// the stored values, each slide's text against Impress's PDF export read by
// pdftotext, and each workbook against the same workbook saved as XLSX.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

#include "core/tests/fixture_conversion.h"
#include "core/text.h"

namespace qor::odf {
namespace {

using fw::Json;
using qor::testing::TempDir;
namespace fs = std::filesystem;

const fs::path kFixtures = fs::path(QOR_SOURCE_DIR) / "odf/tests/fixtures";
const char* const kSpreadsheets[] = {"calc-values.ods", "from-xlsx-xlsxwriter-features.ods",
                                     "from-xlsx-libreoffice-shared.ods"};

bool contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

bool haveCommand(const char* name) { return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0; }

// Runs LibreOffice headless with its own profile in `dir`.
void soffice(const TempDir& dir, const std::string& arguments) {
    std::string command = "soffice -env:UserInstallation=file://" + (dir.path / "profile").string() +
                          " --headless " + arguments + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

using Rows = std::vector<std::vector<std::string>>;

// RFC 4180 fields; trailing empty fields and rows dropped.
Rows parseCsv(const std::string& text) {
    Rows rows(1, std::vector<std::string>(1));
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') rows.back().back() += text[++i];
            else if (c == '"') quoted = false;
            else rows.back().back() += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().emplace_back();
        } else if (c == '\n') {
            rows.emplace_back(1);
        } else if (c != '\r') {
            rows.back().back() += c;
        }
    }
    for (auto& row : rows)
        while (!row.empty() && row.back().empty()) row.pop_back();
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
}

// Each sheet's CSV as our converter writes it, by sheet name.
std::map<std::string, Rows> ourSheets(const fs::path& file) {
    static fw::ModuleRuntime runtime;
    static bool registered = (core::registerLibrary(runtime), true);
    (void)registered;
    Json request = Json::Object{{"name", file.filename().string()},
                                {"bytes", Json::binary(qor::testing::readBytes(file))},
                                {"convertedAt", "2024-01-01T00:00:00.000Z"},
                                {"sheets", "csv"}};
    Json ir = runtime.resolveAs<core::RadozModule>("radoz")->toIr(request).conversion.ir;
    std::map<std::string, Rows> sheets;
    std::string name;
    for (const Json& block : ir["children"].asArray()) {
        if (block["kind"] == Json("heading")) sheets[name = block["children"].asArray().at(0)["text"].asString()];
        else if (block["kind"] == Json("codeBlock")) sheets[name] = parseCsv(block["text"].asString());
    }
    return sheets;
}

std::optional<double> number(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() ? std::optional<double>(value) : std::nullopt;
}

// "PT12H30M00S" as a fraction of a day.
std::optional<double> durationDays(const std::string& text) {
    int h = 0, m = 0;
    double s = 0;
    if (std::sscanf(text.c_str(), "PT%dH%dM%lfS", &h, &m, &s) != 3) return std::nullopt;
    return (h * 3600 + m * 60 + s) / 86400;
}

// "2024-01-31" as a spreadsheet serial day (days since 1899-12-30).
std::optional<double> serialDay(const std::string& text) {
    int y = 0, mo = 0, d = 0;
    if (text.size() < 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d", &y, &mo, &d) != 3) return std::nullopt;
    // Days from civil (proleptic Gregorian), then shifted to 1899-12-30.
    y -= mo <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097.0 + doe - 719468 + 25569;
}

bool near(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(a)); }

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Whether our stored value and another writer's text name the same value.
// The differences by design: we write the value as stored (0.5, not 50 %;
// PT12H30M00S, not 12:30:00 PM; an ISO date, not a serial day), run a
// cell's paragraphs together and drop its text:s and text:tab elements.
bool sameValue(const std::string& ours, const std::string& theirs) {
    if (ours == theirs) return true;
    // Paragraphs run together, and text:s and text:tab add nothing.
    std::string joined;
    for (char c : theirs)
        if (c != '\n' && c != '\t') joined += c;
    if (ours == joined || ours == std::string(core::trimWhite(joined))) return true;
    auto a = number(ours), b = number(theirs);
    if (a && b) return near(*a, *b);
    if (a && theirs.ends_with('%')) {
        auto percent = number(theirs.substr(0, theirs.size() - 1));
        return percent && near(*a * 100, *percent);
    }
    const std::string truth = lower(theirs);
    if (truth == "true" || truth == "false") return lower(ours) == truth || ours == (truth == "true" ? "1" : "0");
    if (auto days = durationDays(ours)) {
        if (b) return near(*days, *b);
        int h = 0, m = 0, s = 0;
        char half[3] = {};
        if (std::sscanf(theirs.c_str(), "%d:%d:%d %2s", &h, &m, &s, half) >= 3) {
            if (std::string(half) == "PM" && h < 12) h += 12;
            if (std::string(half) == "AM" && h == 12) h = 0;
            return near(*days, (h * 3600 + m * 60 + s) / 86400.0);
        }
    }
    if (auto day = serialDay(ours)) return b && near(*day, *b);
    return false;
}

void expectSameSheet(const std::string& label, const Rows& ours, const Rows& theirs) {
    SCOPED_TRACE(label);
    ASSERT_EQ(ours.size(), theirs.size());
    for (std::size_t r = 0; r < ours.size(); ++r) {
        ASSERT_EQ(ours[r].size(), theirs[r].size()) << "row " << r + 1;
        for (std::size_t c = 0; c < ours[r].size(); ++c)
            EXPECT_TRUE(sameValue(ours[r][c], theirs[r][c]))
                << "row " << r + 1 << " column " << c + 1 << ": " << ours[r][c] << " | " << theirs[r][c];
    }
}

TEST(OdsFixtures, CalcValues) {
    auto result = qor::testing::convertFile(kFixtures / "calc-values.ods");
    const std::string& md = result.output.markdown;
    for (const char* piece :
         {"# Values\n\n| Item | Count | Share | Price | Day | Time | Done | Total |\n| --- |",
          "| Apples | 12 | 0.5 | 1234.5 | 2024-01-31 | PT12H30M00S | true | 14814 |",
          "| Say \"hi\" | 8.75 | #DIV/0! | joined Apples | twolines |  |  |  |",
          "| Merged across |  |  |  | after a gap |  |  |  |", "# Hidden\n\n| secret |", "# Empty\n"})
        EXPECT_TRUE(contains(md, piece)) << piece << "\n" << md.substr(0, 2000);
    std::vector<std::string> codes;
    for (const core::Loss& loss : result.output.losses) codes.push_back(loss.code + " " + loss.detail);
    EXPECT_EQ(codes, (std::vector<std::string>{"sheet/format-dropped Values", "sheet/formula-as-value Values!R2C8",
                                               "sheet/formula-as-value Values!R3C8", "sheet/formula-as-value Values!R4C2",
                                               "sheet/formula-as-value Values!R4C3", "sheet/formula-as-value Values!R4C4",
                                               "sheet/merge-dropped Values"}));
    // The far cell: 601 rows by 700 columns, sparse under a small budget.
    auto sparse = qor::testing::convertFile(kFixtures / "calc-values.ods", Json::Object{{"sheetCellBudget", 1000}});
    EXPECT_TRUE(contains(sparse.output.markdown, "# Far\n\nA1: x\n\nZX601: y\n")) << sparse.output.markdown.substr(0, 3000);
}

TEST(OdsFixtures, ChartsAndPicturesOfConvertedWorkbooks) {
    auto result = qor::testing::convertFile(kFixtures / "from-xlsx-xlsxwriter-features.ods");
    const std::string& md = result.output.markdown;
    EXPECT_TRUE(contains(md, "| Apples | 12 | 0.333333333333333 | 1 |\n")) << md;
    EXPECT_FALSE(contains(md, "red.png"));
    std::vector<std::string> charts;
    for (const core::Loss& loss : result.output.losses)
        if (loss.code == "sheet/chart-dropped") charts.push_back(loss.detail);
    EXPECT_EQ(charts, (std::vector<std::string>{"Data", "Chart"}));
}

TEST(OdsFixtures, EachSheetMatchesCalcCsvExport) {
    if (!haveCommand("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    TempDir dir;
    // Stored values, not as shown; every sheet to its own file.
    std::string files;
    for (const char* name : kSpreadsheets) files += " " + (kFixtures / name).string();
    soffice(dir, "--convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1' "
                 "--outdir " + (dir.path / "csv").string() + files);
    for (const char* name : kSpreadsheets) {
        const std::string stem = fs::path(name).stem().string();
        for (const auto& [sheet, rows] : ourSheets(kFixtures / name)) {
            const fs::path exported = dir.path / "csv" / (stem + "-" + sheet + ".csv");
            ASSERT_TRUE(fs::exists(exported)) << exported;
            auto bytes = qor::testing::readBytes(exported);
            expectSameSheet(stem + " " + sheet, rows, parseCsv(std::string(bytes.begin(), bytes.end())));
        }
    }
}

// The rows that hold a text: the XLSX converter writes one row per row
// record, so the empty rows an XLSX file skips are not in its grid.
Rows withText(Rows rows) {
    std::erase_if(rows, [](const std::vector<std::string>& row) { return row.empty(); });
    return rows;
}

TEST(OdsFixtures, SameWorkbookAsXlsxGivesTheSameCells) {
    const auto ods = ourSheets(kFixtures / "calc-values.ods");
    const auto xlsx = ourSheets(kFixtures / "calc-values.xlsx");
    ASSERT_EQ(ods.size(), xlsx.size());
    for (const auto& [sheet, rows] : ods) {
        ASSERT_TRUE(xlsx.count(sheet)) << sheet;
        expectSameSheet(sheet, withText(rows), withText(xlsx.at(sheet)));
    }
}

TEST(OdpFixtures, ImpressTalk) {
    auto result = qor::testing::convertFile(kFixtures / "impress-talk.odp", Json::Object{{"includeNotes", true}});
    EXPECT_EQ(result.output.markdown,
              "## Quarterly talk\n\nSecond quarter, in brief\n\n> Welcome everyone and thank the hosts.\n\n"
              "## What went well\n\nSales grewCosts fell\n\nFirst paragraph of the box\n\nSecond paragraph of the box\n\n"
              "## A picture and a table\n\n> Mention the picture.\n\n## Grouped shapes\n\nText outside the group\n\n"
              "A slide without a title\n\n> Notes of the untitled slide.\n");
    std::vector<std::string> codes;
    for (const core::Loss& loss : result.output.losses) codes.push_back(loss.code + " " + loss.detail);
    EXPECT_EQ(codes, (std::vector<std::string>{"slides/media-dropped image", "slides/untitled "}));
}

TEST(OdpFixtures, SlideTextMatchesImpressPdfExport) {
    if (!haveCommand("soffice") || !haveCommand("pdftotext")) GTEST_SKIP() << "LibreOffice or pdftotext is not installed";
    TempDir dir;
    soffice(dir, "--convert-to pdf --outdir " + dir.path.string() + " " + (kFixtures / "impress-talk.odp").string());
    const std::string text =
        qor::testing::commandOutput("pdftotext -layout " + (dir.path / "impress-talk.pdf").string() + " -");
    ASSERT_FALSE(text.empty());
    // What the conversion does not read: tables on slides and grouped shapes.
    std::string dropped;
    for (const char* words : {"Cell one", "Cell two", "Shape in a group", "Text box in a group"})
        dropped += std::string(" ") + words;
    const std::vector<std::string> droppedWords = qor::testing::words(dropped);
    auto md = qor::testing::words(qor::testing::convertFile(kFixtures / "impress-talk.odp").output.markdown);
    std::size_t at = 0;
    for (const std::string& word : qor::testing::words(text)) {
        if (std::find(droppedWords.begin(), droppedWords.end(), word) != droppedWords.end()) continue;
        if (std::none_of(word.begin(), word.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
            continue;  // list bullets
        // Runs of list items meet without a blank in our text ("grewCosts").
        while (at < md.size() && !contains(md[at], word)) ++at;
        ASSERT_LT(at, md.size()) << "missing or out of order: " << word;
        if (md[at].ends_with(word)) ++at;
    }
}

}  // namespace
}  // namespace qor::odf
