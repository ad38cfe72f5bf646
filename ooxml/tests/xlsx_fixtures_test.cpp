// Workbooks made by XlsxWriter, openpyxl and LibreOffice Calc
// (scripts/fixtures/make_xlsx_fixtures.sh), converted end to end through the
// library entry, and each sheet's CSV checked against the CSV that
// LibreOffice exports when LibreOffice is installed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <regex>

#include "ooxml/tests/fixture_conversion.h"

namespace qor::ooxml {
namespace {

using fw::Json;
using testing::convertFixture;
using testing::kFixtures;
using testing::run;

// The first two tests convert fixed workbooks and compare the Markdown, the recorded losses or the
// error text with literals written here. The last test has no literals: it converts each fixture
// but one, picks the CSV blocks out of the Markdown and compares them with LibreOffice's export of
// the same sheets. Both sides go through parseCsv and then reduced, so quoting, line ends and
// number formatting cannot cause a mismatch, while differing cell values do.
TEST(XlsxFixtures, XlsxWriterFeaturesAsCsv) {
    auto result = convertFixture("xlsxwriter-features.xlsx", Json::Object{{"sheets", "csv"}}).output;
    // Only fields holding a comma, a quote or a line break are quoted; the leading space and the
    // tab stay bare. Short rows are padded to the sheet's width, so the merged row ends in three
    // commas.
    EXPECT_EQ(result.markdown,
              "# Data\n\n```csv\n"
              "Item,Amount,Share,Done\n"
              "Apples,12,0.3333333333333333,true\n"
              "\"Pears, green\",1234.5,#DIV/0!,false\n"
              "\"Say \"\"hi\"\"\",0.000125,45292,\n"
              " leading space,\"two\nlines\",tab\there,1e+21\n"
              "Merged,,,\n```\n\n"
              "# Chart\n\n```csv\n1\n2\n3\n```\n\n"
              "# Hidden\n\n```csv\nsecret\n```\n");
    // Vector equality makes order count too: cell losses come first, then those naming the whole
    // sheet.
    EXPECT_EQ(result.losses, (std::vector<core::Loss>{{"sheet/formula-as-value", "Data!C2"},
                                                      {"sheet/formula-as-value", "Data!C3"},
                                                      {"sheet/format-dropped", "Data"},
                                                      {"sheet/merge-dropped", "Data"},
                                                      {"sheet/picture-dropped", "Data"},
                                                      {"sheet/chart-dropped", "Chart"}}));
}

TEST(XlsxFixtures, TitleAbsentRowsAndSheetLimit) {
    auto features = convertFixture("xlsxwriter-features.xlsx", Json::Object{{"opts", Json::Object{}}}).output;
    EXPECT_NE(features.markdown.find("title: \"Quarterly figures\"\n"), std::string::npos);
    // Rows 1 and 2 are absent: the row of B3 is the header row; row 10
    // follows row 4 directly.
    auto inline_ = convertFixture("xlsxwriter-inline.xlsx").output;
    EXPECT_EQ(inline_.markdown,
              "# Sparse\n\n|  | b3 | c3 |\n| --- | --- | --- |\n|  | b4 | 4 |\n| a10 |  |  |\n\n# Empty\n");
    try {
        convertFixture("openpyxl-65-sheets.xlsx");
        // Reached only when the conversion does not throw; without it, a missing limit would let
        // the test pass.
        ADD_FAILURE() << "65 sheets converted";
    } catch (const fw::Error& e) {
        EXPECT_STREQ(e.what(), "xlsx: workbook declares more sheets than allowed");
    }
}

using Rows = std::vector<std::vector<std::string>>;

Rows parseCsv(const std::string& text) {
    // Starting with one empty row keeps rows.back() valid. Text ending in a line break, such as
    // "a,b\n", gives {a, b} and a last row with one empty field, which reduced drops.
    Rows rows(1);
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            // A doubled quote inside quotes is one literal quote; ++i steps over the second so
            // that it does not close the field.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += text[++i];
            else if (c == '"') quoted = false;
            else field += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().push_back(std::move(field));
            // A moved-from string has an unspecified value, so it is cleared before the next field
            // is built.
            field.clear();
        } else if (c == '\n') {
            rows.back().push_back(std::move(field));
            field.clear();
            rows.emplace_back();
        } else if (c != '\r') {
            // Carriage returns outside quotes are dropped, so CRLF and LF files parse alike.
            field += c;
        }
    }
    rows.back().push_back(std::move(field));
    return rows;
}

// Both sides reduced to stored values: LibreOffice writes booleans as TRUE
// and FALSE, dates in their number format, and numbers with fifteen
// significant digits; rows that are empty (absent from the file, which our
// output leaves out) and trailing empty fields do not count.
Rows reduced(Rows rows) {
    static const std::regex isoDate(R"((\d{4})-(\d{2})-(\d{2}))");
    Rows out;
    for (auto& row : rows) {
        for (std::string& field : row) {
            std::smatch date;
            if (field == "TRUE") field = "true";
            else if (field == "FALSE") field = "false";
            else if (std::regex_match(field, date, isoDate)) {
                std::tm tm{};
                tm.tm_year = std::stoi(date[1]) - 1900, tm.tm_mon = std::stoi(date[2]) - 1, tm.tm_mday = std::stoi(date[3]);
                // Noon on both dates, read as UTC by timegm, leaves a whole number of days:
                // 2024-01-01 becomes 45292, the serial number our CSV holds.
                tm.tm_hour = 12;
                std::tm epoch{};
                epoch.tm_year = -1, epoch.tm_mon = 11, epoch.tm_mday = 30, epoch.tm_hour = 12;  // 1899-12-30
                field = std::to_string(std::lround(std::difftime(timegm(&tm), timegm(&epoch)) / 86400));
            }
            char* end = nullptr;
            double number = std::strtod(field.c_str(), &end);
            // Only a field that strtod consumes to its end is a number; "12 apples" stays text.
            if (!field.empty() && end == field.c_str() + field.size()) {
                char buffer[32];
                // Fourteen digits hide a difference in rounding at the fifteenth:
                // 0.3333333333333333 and 0.333333333333333 both become 0.33333333333333.
                std::snprintf(buffer, sizeof buffer, "%.14g", number);
                field = buffer;
            }
        }
        while (!row.empty() && row.back().empty()) row.pop_back();
        // Trimming has already emptied rows of blank fields, so they drop out here and later rows
        // still line up.
        if (!row.empty()) out.push_back(std::move(row));
    }
    return out;
}

TEST(XlsxFixtures, CsvMatchesLibreOffice) {
    if (run("command -v soffice").empty()) GTEST_SKIP() << "LibreOffice is not installed";
    qor::testing::TempDir temp;
    // LibreOffice's profile and its exported files both go here, apart from the user's own
    // profile.
    const std::filesystem::path& work = temp.path;
    std::vector<std::string> names;
    std::string files;
    for (const auto& entry : std::filesystem::directory_iterator(kFixtures))
        if (entry.path().extension() == ".xlsx" && entry.path().stem() != "openpyxl-65-sheets") {
            // The excluded workbook is the one whose conversion throws. The rest are gathered so
            // that one soffice run exports them all.
            names.push_back(entry.path().stem().string());
            files += " '" + entry.path().string() + "'";
        }
    // Every sheet to its own file (the last token, -1), values as stored
    // rather than as shown.
    run("soffice -env:UserInstallation=file://" + work.string() + "/profile --headless --convert-to "
        "'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1' --outdir '" +
        work.string() + "'" + files + " 2>/dev/null");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        auto result = convertFixture(name + ".xlsx", Json::Object{{"sheets", "csv"}}).output;
        // The body admits no backtick, so a match ends at its own closing fence instead of running
        // on into the next sheet.
        static const std::regex sheet("# (.*)\n\n```csv\n([^`]*)\n```\n");
        int compared = 0;
        for (std::sregex_iterator it(result.markdown.begin(), result.markdown.end(), sheet), end; it != end; ++it) {
            // The export is named after workbook and sheet, as in xlsxwriter-features-Data.csv.
            auto theirs = work / (name + "-" + (*it)[1].str() + ".csv");
            ASSERT_TRUE(std::filesystem::exists(theirs)) << theirs;
            EXPECT_EQ(reduced(parseCsv((*it)[2].str())), reduced(parseCsv(testing::readText(theirs))));
            ++compared;
        }
        // With no matching block the loop would compare nothing and pass.
        EXPECT_GT(compared, 0);
    }
}

}  // namespace
}  // namespace qor::ooxml
