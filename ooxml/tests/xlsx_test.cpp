// The XLSX reader and converter on small workbooks built in memory: stored
// values, fillers and absent rows, limits and errors, the dense and sparse
// forms, CSV and TSV, and the losses in order.
#include <gtest/gtest.h>

#include <charconv>
#include <string>
#include <utility>
#include <vector>

#include "core/sheet_grid.h"
#include "ooxml/ooxml_errors.h"
#include "ooxml/tests/docx_test_package.h"
#include "ooxml/xlsx_reader.h"
#include "ooxml/xlsx_to_ir.h"

namespace qor::ooxml::xlsx {
namespace {

using fw::Json;
using testing::bytesOf;
using testing::rel;
using testing::relsOf;

const std::string kMain = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                          R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";

// A workbook of sheets named with their sheet data, plus shared strings and
// further parts (entry name, text) and workbook relationships.
struct Book {
    std::vector<std::pair<std::string, std::string>> sheets;  // name, inner XML of <worksheet>
    std::vector<std::string> sharedStrings;                    // <si> contents
    std::vector<std::pair<std::string, std::string>> parts;
    std::string extraSheets;  // <sheet> elements without parts
    // These come after the generated relationships, so their ids must differ from rIdS1, rIdS2 and
    // so on and from rIdSst.
    std::string extraRels;

    // Builds the package as entry names and bytes. The root relationships stay at index 1, where
    // FailuresCarryTheirCodes replaces them, and the further parts come last.
    std::vector<std::pair<std::string, Bytes>> entries() const {
        std::string list, rels;
        std::vector<std::pair<std::string, Bytes>> out = {
            {"[Content_Types].xml", bytesOf(testing::kContentTypes)},
            {"_rels/.rels", bytesOf(relsOf(rel("rId1", "officeDocument", "xl/workbook.xml")))},
        };
        // Sheet i gets the number i + 1 in its id, relationship and part name: the first is rIdS1
        // and xl/worksheets/sheet1.xml. The relationship target leaves out xl/ because it is
        // relative to the workbook part.
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            std::string n = std::to_string(i + 1);
            list += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rIdS" + n + "\"/>";
            rels += rel("rIdS" + n, "worksheet", "worksheets/sheet" + n + ".xml");
            out.emplace_back("xl/worksheets/sheet" + n + ".xml",
                             bytesOf("<worksheet " + kMain + ">" + sheets[i].second + "</worksheet>"));
        }
        if (!sharedStrings.empty()) {
            std::string items;
            for (const std::string& si : sharedStrings) items += "<si>" + si + "</si>";
            out.emplace_back("xl/sharedStrings.xml", bytesOf("<sst " + kMain + ">" + items + "</sst>"));
            rels += rel("rIdSst", "sharedStrings", "sharedStrings.xml");
        }
        out.emplace_back("xl/workbook.xml",
                         bytesOf("<workbook " + kMain + "><sheets>" + list + extraSheets + "</sheets></workbook>"));
        out.emplace_back("xl/_rels/workbook.xml.rels", bytesOf(relsOf(rels + extraRels)));
        for (const auto& [name, text] : parts) out.emplace_back(name, bytesOf(text));
        return out;
    }

    // Hands the entries over as an opened package, without zipping them. The same options supply
    // the archive limits for building the package and the limits for reading it.
    std::unique_ptr<XlsxModel> read(const ReadOptions& options = {}) const {
        return readXlsxPackage(std::make_shared<const Package>(packageFromEntries(entries(), options.archive)), options);
    }
};

std::string sheetData(const std::string& rows) { return "<sheetData>" + rows + "</sheetData>"; }

core::Conversion convert(const Book& book, const Json& options = Json::object()) {
    return xlsxToIr(*book.read(), options);
}

// The child `i` of an IR node.
const Json& nth(const Json& node, std::size_t i) { return node["children"].asArray().at(i); }

// The texts of a converted sheet: the code block's text in CSV/TSV mode.
std::string codeText(const core::Conversion& conversion, std::size_t block) {
    return nth(conversion.ir, block)["text"].asString();
}

// Joins code and message so that one comparison checks both, and gives "none" when the read
// succeeds. Only fw::Error is caught; another exception reaches the test and fails it.
std::string failureCode(const Book& book, const ReadOptions& options = {}) {
    try {
        book.read(options);
    } catch (const fw::Error& e) {
        return e.code() + " | " + e.what();
    }
    return "none";
}

TEST(XlsxReader, RowNumbersFillersAndValues) {
    // B1 skips column A and D1 skips column C, which makes two fillers in row 1. Index 7 lies
    // beyond the two shared strings, and the last row claims number 3 after row 5.
    Book book{.sheets = {{"S", sheetData(R"(<row r="1"><c r="B1" t="s"><v>0</v></c><c r="D1"><v> 1E3 </v></c></row>)"
                                         R"(<row r="5"><c r="a5" t="b"><v>true</v></c><c t="b"><v>1</v></c>)"
                                         R"(<c t="e"><v>#N/A</v></c><c t="s"><v>7</v></c></row>)"
                                         R"(<row r="3"><c t="inlineStr"><is><t>in</t><r><t>no</t></r></is></c></row>)")}},
              .sharedStrings = {"<t>plain</t>", "<r><t>ri</t></r><r><rPr/><t>ch</t></r><rPh><t>x</t></rPh>"}};
    auto model = book.read();
    const Sheet& sheet = model->workbook.sheets.at(0);
    // The two runs of the second item join to "rich"; the text inside rPh is left out.
    EXPECT_EQ(model->workbook.sharedStrings, (std::vector<std::string>{"plain", "rich"}));
    ASSERT_EQ(sheet.rows.size(), 3u);
    // A row numbered below its predecessor takes the next number.
    EXPECT_EQ(sheet.rowNumbers, (std::vector<std::uint64_t>{1, 5, 6}));
    const auto& first = sheet.rows[0];
    ASSERT_EQ(first.size(), 4u);
    EXPECT_TRUE(first[0].filler);
    EXPECT_EQ(first[1].value, CellValue::SharedString);
    EXPECT_TRUE(first[2].filler);
    EXPECT_EQ(first[3].value, CellValue::Number);
    EXPECT_EQ(first[3].number, 1000);
    const auto& second = sheet.rows[1];
    ASSERT_EQ(second.size(), 4u);  // a lower-case reference adds no filler
    EXPECT_EQ(second[0].value, CellValue::Boolean);
    EXPECT_EQ(second[0].number, 0);  // only "1" is true
    EXPECT_EQ(second[1].number, 1);
    EXPECT_EQ(sheet.texts[second[2].index], "#N/A");
    EXPECT_EQ(second[3].value, CellValue::MissingSharedString);
    // The inline string has a t of its own, and the run beside it contributes nothing.
    EXPECT_EQ(sheet.texts[sheet.rows[2][0].index], "in");
}

TEST(XlsxReader, FailuresCarryTheirCodes) {
    // Two cells in one row plus an empty second row: enough to break a limit of one cell as well
    // as a limit of one row.
    Book ok{.sheets = {{"S", sheetData("<row><c><v>1</v></c><c><v>2</v></c></row><row/>")}}};
    Book broken{.sheets = {{"S", sheetData("<row><c></row>")}}};
    Book badStyles = ok;
    badStyles.parts = {{"xl/styles.xml", "<x:notStyles xmlns:x=\"u\"/>"}};
    badStyles.extraRels = rel("rIdSt", "styles", "styles.xml");
    // A single stored row is enough to fail, because the limit is held against the claimed number
    // 300000 and not against the count of rows.
    Book far{.sheets = {{"S", sheetData("<row r=\"300000\"><c><v>1</v></c></row>")}}};
    Book many;
    for (int i = 0; i < 65; ++i) many.sheets.push_back({"S" + std::to_string(i), ""});
    EXPECT_EQ(failureCode(broken), "xlsx/invalid-sheet-xml | xlsx: failed to parse worksheet XML");
    EXPECT_EQ(failureCode(badStyles), "xlsx/styles-bad-root | xlsx styles: expected <styleSheet>, got <x:notStyles>");
    EXPECT_EQ(failureCode(far), "xlsx/limit-exceeded | xlsx: sheet exceeds maxRowsPerSheet");
    EXPECT_EQ(failureCode(many), "xlsx/limit-exceeded | xlsx: workbook declares more sheets than allowed");
    ReadOptions tight;
    tight.sheet.maxCellsPerSheet = 1;
    EXPECT_EQ(failureCode(ok, tight), "xlsx/limit-exceeded | xlsx: sheet exceeds maxCellsPerSheet");
    tight = {};
    tight.sheet.maxRowsPerSheet = 1;
    EXPECT_EQ(failureCode(ok, tight), "xlsx/limit-exceeded | xlsx: sheet exceeds maxRowsPerSheet");
    tight.sheet.maxRowsPerSheet = 0;  // off
    EXPECT_EQ(failureCode(ok, tight), "none");

    auto entries = ok.entries();
    entries[1].second = bytesOf(relsOf(""));
    // The inner handler checks the code and rethrows, so that EXPECT_THROW can still check the
    // type.
    EXPECT_THROW(
        {
            try {
                readXlsx(testing::zipOf(entries));
            } catch (const ParseError& e) {
                EXPECT_EQ(e.code(), "xlsx/missing-officeDocument-rel");
                throw;
            }
        },
        ParseError);
}

TEST(XlsxReader, HostileSheetsEndInBoundedTime) {
    // Six million cells are refused by the raw count before any parsing.
    std::string cells;
    // Four characters for each empty cell; the 20 spare ones hold the opening and closing row
    // tags, which take 11.
    cells.reserve(6000000 * 4 + 20);
    cells += "<row>";
    for (int i = 0; i < 6000000; ++i) cells += "<c/>";
    cells += "</row>";
    EXPECT_EQ(failureCode(Book{.sheets = {{"S", sheetData(cells)}}}),
              "xlsx/limit-exceeded | xlsx: sheet exceeds maxCellsPerSheet");
    // A reference far beyond XFD1048576 asks for no fillers; a row claiming
    // 10^9 fails on the row limit.
    Book far{.sheets = {{"S", sheetData(R"(<row><c r="ZZZZZZZZ1"><v>1</v></c><c r="XFD1"><v>2</v></c></row>)")}}};
    auto model = far.read();
    // The first cell lands in column 1 in spite of its reference. XFD is column 24 * 676 + 6 * 26
    // + 4 = 16384, so 16382 fillers come between the two cells.
    EXPECT_EQ(model->workbook.sheets[0].rows[0].size(), 16384u);
    EXPECT_EQ(failureCode(Book{.sheets = {{"S", sheetData(R"(<row r="1000000000"/>)")}}}),
              "xlsx/limit-exceeded | xlsx: sheet exceeds maxRowsPerSheet");
}

TEST(XlsxReader, PrefixedPartsAndMissingSheets) {
    // Every SpreadsheetML element written with a prefix still reads.
    auto entries = Book{.sheets = {{"S", ""}}}.entries();
    // Swaps the generated worksheet for one written with the x prefix; the binding is a reference,
    // so the entries themselves change.
    for (auto& [name, data] : entries)
        if (name == "xl/worksheets/sheet1.xml")
            data = bytesOf(R"(<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                           R"(<x:sheetData><x:row><x:c r="B1"><x:v>5</x:v></x:c></x:row></x:sheetData>)"
                           R"(<x:mergeCells><x:mergeCell ref="B1:C1"/></x:mergeCells></x:worksheet>)");
    auto model = readXlsx(testing::zipOf(entries));
    ASSERT_EQ(model->workbook.sheets[0].rows.at(0).size(), 2u);
    EXPECT_EQ(model->workbook.sheets[0].merges, std::vector<std::string>{"B1:C1"});

    // Gone has a relationship whose part is not in the package, while NoRel has no r:id at all.
    // The reader records them as skipped, and the conversion turns them into losses in list order.
    Book book{.sheets = {{"Kept", sheetData("<row><c><v>1</v></c></row>")}},
              .extraSheets = R"(<sheet name="Gone" sheetId="9" r:id="rIdGone"/><sheet name="NoRel" sheetId="8"/>)",
              .extraRels = rel("rIdGone", "worksheet", "worksheets/missing.xml")};
    auto conversion = convert(book);
    EXPECT_EQ(conversion.losses, (std::vector<core::Loss>{{"sheet/skipped", "Gone: no part for relationship rIdGone"},
                                                          {"sheet/skipped", "NoRel: no relationship"}}));
}

TEST(XlsxToIr, NumberText) {
    // Cases on both sides of the change of notation: 0.000125 stays fixed and 1e-7 does not; 1e20
    // is written out and 1e21 is not. Negative zero loses its sign.
    const std::vector<std::pair<double, std::string>> cases = {
        {0.0, "0"},           {-0.0, "0"},          {45292, "45292"},           {1e6, "1000000"},
        {1234.5, "1234.5"},   {-2.5, "-2.5"},       {0.000125, "0.000125"},     {1e-7, "1e-7"},
        {1.5e-7, "1.5e-7"},   {1e21, "1e+21"},      {1e20, "100000000000000000000"}, {1.0 / 3, "0.3333333333333333"},
        {0.1 + 0.2, "0.30000000000000004"}, {123456789012345680000.0, "123456789012345680000"},
        {5e-324, "5e-324"},   {1.7976931348623157e308, "1.7976931348623157e+308"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(core::numberText(value), text) << value;
    // Few decimals take a shortcut; in fixed notation's range the shortest
    // fixed form of the general conversion is the reference.
    auto reference = [](double value) {
        char buffer[64];
        // Without a precision, to_chars gives the fewest digits that read back as the same double.
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
        return std::string(buffer, end);
    };
    std::vector<double> values = {0.001, 0.1, 0.2, 0.3, 0.7, 1.005, 2.675, 999999999.999, 1e9 + 0.5, 999999999999999.0,
                                  4.35, 0.0015, 1.1 * 3, 100.0 / 3, 8.345e8, 123456.789, 1e-3 * 7};
    // 6001 integers times 8 scales. The products carry binary rounding: 3 * 0.1 must print as
    // 0.30000000000000004, so a shortcut that rounds it to 0.3 is caught here.
    for (int i = -3000; i <= 3000; ++i)
        for (double scale : {1.0, 0.1, 0.01, 0.001, 0.125, 1.25, 1e6 + 0.001, 7.77})
            values.push_back(i * scale);
    // Zero, which i = 0 gives for each scale, is left to the table above.
    for (double value : values)
        if (value != 0) EXPECT_EQ(core::numberText(value), reference(value)) << value;
}

TEST(XlsxToIr, FormulasCsvQuotingAndLosses) {
    // A1 has a style and a formula, B1 starts a shared formula and B2 follows it with an empty f
    // element. The second sheet holds an empty cell and an empty shared string, so it has nothing
    // to show.
    Book book{.sheets = {{"Data", sheetData(R"(<row><c r="A1" s="1"><f>1/3</f><v>0.33333333333333331</v></c>)"
                                            R"(<c r="B1" t="str"><f t="shared" ref="B1:B2" si="0">A1</f><v>x</v></c></row>)"
                                            R"(<row><c r="A2" t="s"><v>0</v></c><c r="B2" t="str"><f t="shared" si="0"/><v>y</v></c>)"
                                            R"(<c r="C2" t="s"><v>1</v></c></row>)") +
                                      R"(<mergeCells count="1"><mergeCell ref="A1:A2"/></mergeCells>)"},
                         {"Empty", sheetData("<row><c/><c t=\"s\"><v>2</v></c></row>")}},
              .sharedStrings = {R"(<t>say "hi", there</t>)", "<t xml:space=\"preserve\"> lead</t>", "<t></t>"}};
    auto conversion = convert(book, Json::Object{{"sheets", "csv"}});
    ASSERT_EQ(conversion.ir["children"].size(), 3u);  // the empty sheet has only its heading
    // The stored 17 digits shorten to 16. The first row ends in a comma because it is padded to
    // three columns. Quotes are doubled inside a quoted field, while the leading blank of the last
    // text needs no quoting.
    EXPECT_EQ(codeText(conversion, 1), "0.3333333333333333,x,\n\"say \"\"hi\"\", there\",y, lead");
    EXPECT_EQ(nth(conversion.ir, 1)["info"], Json("csv"));
    // B2 only follows the shared formula of B1 and adds no loss of its own. Formulas are reported
    // by cell, formats and merges by sheet.
    EXPECT_EQ(conversion.losses, (std::vector<core::Loss>{{"sheet/formula-as-value", "Data!A1"},
                                                          {"sheet/formula-as-value", "Data!B1"},
                                                          {"sheet/format-dropped", "Data"},
                                                          {"sheet/merge-dropped", "Data"}}));
}

TEST(XlsxToIr, TsvEscapesAndTableForm) {
    // In the sheet these are a real tab, backslash and line break. The second row starts at B2, so
    // the grid is two columns wide.
    Book book{.sheets = {{"T", sheetData("<row><c t=\"inlineStr\"><is><t>a\tb\\c</t></is></c></row>"
                                         "<row><c r=\"B2\" t=\"inlineStr\"><is><t>two\nlines</t></is></c></row>")}}};
    auto tsv = convert(book, Json::Object{{"sheets", "tsv"}});
    // Escaped characters stay apart from the real separators: row 1 ends in a tab for its empty
    // second column, and row 2 begins with one for its filler.
    EXPECT_EQ(codeText(tsv, 1), "a\\tb\\\\c\t\n\ttwo\\nlines");
    EXPECT_EQ(tsv.losses, (std::vector<core::Loss>{{"sheet/tsv-escaped", "T"}}));
    auto tableForm = convert(book);
    const Json& table = nth(tableForm.ir, 1);
    ASSERT_EQ(table["children"].size(), 2u);
    EXPECT_EQ(nth(table, 0)["header"], Json(false));
    EXPECT_EQ(nth(nth(table, 1), 0)["children"].size(), 0u);  // an empty text is an empty cell
    EXPECT_EQ(nth(nth(nth(nth(table, 1), 1), 0), 0)["text"], Json("two\nlines"));
}

TEST(XlsxToIr, CellBudgetBoundary) {
    std::string rows;
    // Each row is four columns wide and holds values in two, which gives 3 * 4 = 12 padded cells
    // and 3 * 2 = 6 kept ones. A budget of 12 is therefore just met, and 10 is exceeded.
    for (int r = 0; r < 3; ++r) rows += "<row><c><v>1</v></c><c/><c/><c><v>4</v></c></row>";
    Book book{.sheets = {{"B", sheetData(rows)}}};
    auto dense = convert(book, Json::Object{{"cellBudget", 12}});
    EXPECT_EQ(nth(dense.ir, 1)["kind"], Json("table"));
    EXPECT_TRUE(dense.losses.empty());
    auto sparse = convert(book, Json::Object{{"cellBudget", 10}});
    EXPECT_EQ(sparse.losses, (std::vector<core::Loss>{{"sheet/sparse-form", "B: 12 padded cells, 6 kept"}}));
    // The heading plus one block for each of the six kept cells, so block 2 is D1.
    ASSERT_EQ(sparse.ir["children"].size(), 7u);
    EXPECT_EQ(nth(nth(sparse.ir, 2), 0)["text"], Json("D1: 4"));
    // CSV over the same budget still writes the full grid, empty fields included.
    auto csv = convert(book, Json::Object{{"cellBudget", 10}, {"sheets", "csv"}});
    EXPECT_EQ(codeText(csv, 1), "1,,,4\n1,,,4\n1,,,4");
    // Zero, a fraction, a text and a number that is too large are refused, not replaced by a
    // default.
    for (const Json& bad : {Json(0), Json(1.5), Json("10"), Json(9007199254740992.0)})
        EXPECT_THROW(
            {
                try {
                    convert(book, Json::Object{{"cellBudget", bad}});
                } catch (const fw::Error& e) {
                    EXPECT_STREQ(e.what(), "radoz: bad cell budget");
                    throw;
                }
            },
            fw::Error);
    EXPECT_THROW(convert(book, Json::Object{{"sheets", "html"}}), fw::Error);
}

}  // namespace
}  // namespace qor::ooxml::xlsx
