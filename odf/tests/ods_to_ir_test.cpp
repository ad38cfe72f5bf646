/*
 * Converts spreadsheets built in memory from XML strings and compares the Markdown and the losses.
 * The helpers nest as cell or empty, row, sheet and ods, and convert() passes the package through
 * readOds, odsToIr with the given options and the Markdown writer. Repeat counts are written as
 * attributes and not expanded by the helpers, so a tiny input can declare an enormous sheet. Much
 * of the testing is about how such counts are trimmed, capped or written in a sparse form.
 */
#include <gtest/gtest.h>

#include "core/entry.h"
#include "core/md_writer.h"
#include "odf/odf_errors.h"
#include "odf/ods_reader.h"
#include "odf/ods_to_ir.h"
#include "odf/tests/odt_test_package.h"

namespace qor::odf {
namespace {

using namespace testing;
using fw::Json;

// `attributes` follows the value type directly and must begin with a space. There is no stored
// string value, so the text can only come from the paragraph.
std::string cell(const std::string& text, const std::string& attributes = "") {
    return "<table:table-cell office:value-type=\"string\"" + attributes + "><text:p>" + text +
           "</text:p></table:table-cell>";
}
std::string empty(std::uint64_t repeated = 1) {
    return "<table:table-cell table:number-columns-repeated=\"" + std::to_string(repeated) + "\"/>";
}
std::string row(const std::string& cells, std::uint64_t repeated = 1) {
    return "<table:table-row table:number-rows-repeated=\"" + std::to_string(repeated) + "\">" + cells +
           "</table:table-row>";
}
std::string sheet(const std::string& name, const std::string& rows) {
    return "<table:table table:name=\"" + name + "\">" + rows + "</table:table>";
}

Bytes ods(const std::string& tables) { return odfOfKind(kSpreadsheetType, "<office:spreadsheet>" + tables + "</office:spreadsheet>"); }

struct Converted {
    std::string markdown;
    std::vector<core::Loss> losses;
};

// Options are handed over as raw JSON, so a bad one throws out of this function, which the option
// tests rely on.
Converted convert(const std::string& tables, const Json& options = Json::object()) {
    auto document = readOds(ods(tables));
    core::Conversion conversion = odsToIr(*document, options);
    Json writerOptions = Json::Object{{"frontMatter", "none"}};
    return {core::irToMd(conversion.ir, Json::Object{{"sourceFormat", "ods"}}, writerOptions).markdown,
            conversion.losses};
}

std::vector<std::string> lossTexts(const Converted& converted) {
    std::vector<std::string> out;
    for (const core::Loss& loss : converted.losses) out.push_back(loss.code + " " + loss.detail);
    return out;
}

TEST(OdsToIr, TrailingRepeatsCostNothing) {
    // What Calc writes after the data: rows and columns repeated to the end
    // of the sheet, and hostile counts far beyond it.
    for (const char* repeat : {"1048000", "1000000000", "99999999999999999999"}) {
        SCOPED_TRACE(repeat);
        const std::uint64_t count = std::string(repeat).size() > 12 ? 1000000000 : std::stoull(repeat);
        // Empty cells after c and empty rows after the first are trimmed away without a loss. For
        // a count of a billion the last record alone declares 10^18 cells, so the test could not
        // finish if they were visited one by one.
        Converted converted = convert(sheet("S", row(cell("a") + cell("b") + cell("c") + empty(count)) +
                                                     row(empty(1024), count) + row(empty(count), count)));
        EXPECT_EQ(converted.markdown, "# S\n\n| a | b | c |\n| --- | --- | --- |\n");
        EXPECT_TRUE(converted.losses.empty());
    }
}

TEST(OdsToIr, MillionByThousandDeclaredCellsWithThreeValues) {
    // Declared in one record: capped at 1000 rows, a dense block of 2002
    // rows by 999 columns.
    const std::string tail = row(empty(998) + cell("y")) + row(cell("z") + empty(999), 1000);
    // The rows are 1 + 1000 (capped from a million) + 1 + 1000 = 2002. The last value in any row
    // is y in column 999, so column 1000 is trimmed, which leaves 2002 * 999 = 1999998 cells,
    // still written as a full grid.
    Converted one = convert(sheet("Big", row(cell("x") + empty(999)) + row(empty(1000), 1000000) + tail),
                            Json::Object{{"sheets", "csv"}});
    // 999 fields need 998 commas, and the row of x is padded to that width.
    EXPECT_TRUE(one.markdown.starts_with("# Big\n\n```csv\nx" + std::string(998, ',') + "\n"));
    EXPECT_TRUE(one.markdown.ends_with("\nz" + std::string(998, ',') + "\n```\n"));
    EXPECT_TRUE(one.losses.empty());
    // Declared in a thousand records of a thousand rows: over the budget,
    // the sparse form, each empty row one line feed.
    std::string rows = row(cell("x") + empty(999));
    for (int i = 0; i < 1000; ++i) rows += row(empty(1000), 1000);
    Converted many = convert(sheet("Big", rows + tail), Json::Object{{"sheets", "csv"}});
    // 1 + 1000000 + 1 + 1000 rows by 999 columns are 1000000998 cells once padded. Kept are x, y
    // and the thousand copies of z.
    EXPECT_EQ(lossTexts(many), (std::vector<std::string>{"sheet/sparse-form Big: 1000000998 padded cells, 1002 kept"}));
    // About a million line feeds fit into 2 MiB; padding each empty row with 998 commas would take
    // around a gigabyte.
    EXPECT_LT(many.markdown.size(), std::size_t{2} << 20);
    // In table mode, the empty rows between cost nothing: 1002 paragraphs.
    Converted listed = convert(sheet("Big", rows + tail));
    // ALK is column 999: 1 * 676 + 12 * 26 + 11. Row 1000002 follows the row of x and the million
    // empty ones.
    EXPECT_TRUE(listed.markdown.starts_with("# Big\n\nA1: x\n\nALK1000002: y\n\nA1000003: z\n\nA1000004: z\n"));
}

TEST(OdsToIr, StoredValuesFormulasAndPositions) {
    // The stored value 3 is expected, not the displayed "3.00". Five repeats give five lines of
    // CSV but a single formula loss, since losses are located by record.
    const std::string first = row(cell("a") + cell("b") +
                                      R"(<table:table-cell table:formula="of:=1+2" office:value-type="float" office:value="3"><text:p>3.00</text:p></table:table-cell>)",
                                  5);
    // The first cell covers columns 1 and 2, which puts the two formulas in columns 5 and 6. The
    // fifth column has an empty stored string, and its displayed #DIV/0! is used instead. The last
    // formula has neither value nor text: it is still reported as a loss, but its column is
    // trimmed, so each line has five fields.
    const std::string second = row(
        R"(<table:table-cell table:number-columns-repeated="2" office:value-type="percentage" office:value="0.5"><text:p>50%</text:p></table:table-cell>)"
        R"(<table:table-cell office:value-type="date" office:date-value="2024-01-31"><text:p>31/01/24</text:p></table:table-cell>)"
        R"(<table:table-cell office:value-type="boolean" office:boolean-value="false"><text:p>FALSE</text:p></table:table-cell>)"
        R"(<table:table-cell table:formula="of:=1/0" office:value-type="string" office:string-value=""><text:p>#DIV/0!</text:p></table:table-cell>)"
        R"(<table:table-cell table:formula="of:=1"/>)");
    Converted converted = convert(sheet("S", first + second), Json::Object{{"sheets", "csv"}});
    EXPECT_EQ(converted.markdown,
              "# S\n\n```csv\na,b,3,,\na,b,3,,\na,b,3,,\na,b,3,,\na,b,3,,\n0.5,0.5,2024-01-31,false,#DIV/0!\n```\n");
    // Rows count by record (the second record is R2 after five repeats),
    // columns by expanded cell.
    EXPECT_EQ(lossTexts(converted), (std::vector<std::string>{"sheet/formula-as-value S!R1C3", "sheet/formula-as-value S!R2C5",
                                                              "sheet/formula-as-value S!R2C6"}));
}

TEST(OdsToIr, CellTexts) {
    // Paragraphs are joined without a separator, and text:s and text:tab add nothing, hence "abc".
    // The second row holds a comma, quotes and a real tab, which the two output formats treat
    // differently.
    const std::string rows =
        row(R"(<table:table-cell><text:p>a</text:p><text:p>b<text:s/><text:tab/>c</text:p></table:table-cell>)") +
        row(cell("one, \"two\"") + cell("tab\there")) +
        // A comment runs into the text; a picture anchored to the cell does not.
        row(R"(<table:table-cell><office:annotation xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:creator>Ann</dc:creator><dc:date>2024-01-01</dc:date><text:p>Check</text:p></office:annotation><text:p>cell</text:p></table:table-cell>)"
            R"(<table:table-cell><draw:frame draw:name="Picture 1"><draw:image xlink:href="Pictures/a.png"/><svg:desc>a.png</svg:desc></draw:frame></table:table-cell>)");
    Converted csv = convert(sheet("T", rows), Json::Object{{"sheets", "csv"}});
    // CSV quotes the field with the comma and doubles its quotes, and leaves the tab as it is. The
    // picture's cell stays empty, its description is not taken as text, and the picture is
    // reported as a dropped chart.
    EXPECT_EQ(csv.markdown, "# T\n\n```csv\nabc,\n\"one, \"\"two\"\"\",tab\there\nAnn2024-01-01Checkcell,\n```\n");
    EXPECT_EQ(lossTexts(csv), (std::vector<std::string>{"sheet/chart-dropped T"}));
    Converted tsv = convert(sheet("T", rows), Json::Object{{"sheets", "tsv"}});
    // TSV leaves quotes alone but writes the tab inside a cell as a backslash and t, since a real
    // one would start a new field. That change is reported as its own loss.
    EXPECT_EQ(tsv.markdown, "# T\n\n```tsv\nabc\t\none, \"two\"\ttab\\there\nAnn2024-01-01Checkcell\t\n```\n");
    EXPECT_EQ(lossTexts(tsv), (std::vector<std::string>{"sheet/tsv-escaped T", "sheet/chart-dropped T"}));
}

TEST(OdsToIr, SparseFormAboveTheBudget) {
    // x in A1, y in row 2501 and column 2501, reached through records under
    // the repeat cap.
    std::string rows = row(cell("x"));
    // 1 + 3 * 800 + 99 = 2500 rows come before y, and 3 * 800 + 100 = 2500 cells stand to its
    // left. One record with the whole count would be cut by the cap and y would move up.
    for (int i = 0; i < 3; ++i) rows += row(empty(), 800);
    rows += row(empty(), 99);
    rows += row(empty(800) + empty(800) + empty(800) + empty(100) + cell("y"));
    Converted table = convert(sheet("Far", rows));
    EXPECT_EQ(table.markdown, "# Far\n\nA1: x\n\nCRE2501: y\n");
    // 2501 * 2501 = 6255001 cells if padded. CRE is column 3 * 676 + 18 * 26 + 5 = 2501.
    EXPECT_EQ(lossTexts(table), (std::vector<std::string>{"sheet/sparse-form Far: 6255001 padded cells, 2 kept"}));
    Converted csv = convert(sheet("Far", rows), Json::Object{{"sheets", "csv"}});
    // In the sparse CSV the row of x is not padded and each empty row is a bare line feed. Only
    // the commas before a value are written, so that y keeps its column.
    EXPECT_EQ(csv.markdown, "# Far\n\n```csv\nx" + std::string(2500, '\n') + std::string(2500, ',') + "y\n```\n");
    // The budget is the caller's.
    Converted small = convert(sheet("S", row(cell("a") + cell("b")) + row(cell("c"))), Json::Object{{"cellBudget", 3}});
    // The budget is held against the padded grid: 2 * 2 = 4 cells exceed 3, although only three
    // cells have a text.
    EXPECT_EQ(small.markdown, "# S\n\nA1: a\n\nB1: b\n\nA2: c\n");
}

TEST(OdsToIr, SheetsAndOncePerSheetLosses) {
    const std::string styled = R"( table:style-name="ce1")";
    const std::string merged = R"( table:number-columns-spanned="2")";
    // Header rows and row groups are read as ordinary rows in document order. The covered cell
    // keeps its place but loses its text. A table without a name still gets a heading, and a sheet
    // of empty rows gives a heading and nothing below it.
    const std::string tables =
        "<table:table table:name=\"Data\"><table:table-header-rows>" + row(cell("H1", styled) + cell("H2")) +
        "</table:table-header-rows>" + row(cell("M", merged) + "<table:covered-table-cell table:style-name=\"ce2\"><text:p>hidden</text:p></table:covered-table-cell>") +
        "<table:table-row-group>" + row(cell("grouped", styled)) + "</table:table-row-group>" +
        "<table:shapes><draw:frame/></table:shapes></table:table>" + "<table:table/>" + sheet("Empty", row(empty(), 5));
    Converted converted = convert(tables);
    EXPECT_EQ(converted.markdown, "# Data\n\n| H1 | H2 |\n| --- | --- |\n| M |  |\n| grouped |  |\n\n# \n\n# Empty\n");
    // Two cells of the sheet name the style ce1, yet the format loss appears once. The frame under
    // table:shapes counts as a dropped chart.
    EXPECT_EQ(lossTexts(converted), (std::vector<std::string>{"sheet/format-dropped Data", "sheet/merge-dropped Data",
                                                              "sheet/chart-dropped Data"}));
}

TEST(OdsToIr, RepeatedTextsAreBounded) {
    // A million copies of one text per record, many records: the copies past
    // the bound become empty, with a loss.
    std::string rows;
    // Each record declares 10^12 copies. However many are left out, the sheet reports one loss,
    // and the output has to stay below 4 MiB.
    for (int i = 0; i < 2; ++i) rows += row(cell("x", R"( table:number-columns-repeated="1000000")"), 1000000);
    Converted converted = convert(sheet("R", rows), Json::Object{{"sheets", "csv"}});
    EXPECT_EQ(lossTexts(converted), (std::vector<std::string>{"sheet/text-truncated R"}));
    EXPECT_LT(converted.markdown.size(), std::size_t{4} << 20);
}

TEST(OdsToIr, OptionsAndWrongDocuments) {
    const std::string tables = sheet("S", row(cell("a")));
    // An unknown word and a value of the wrong type end in the same message. The inner catch
    // compares that message and throws again, so that EXPECT_THROW still sees the exception and
    // checks its type.
    for (const Json& options : {Json(Json::Object{{"sheets", "xml"}}), Json(Json::Object{{"sheets", 1}})})
        EXPECT_THROW(
            try { convert(tables, options); } catch (const fw::Error& error) {
                EXPECT_STREQ(error.what(), "radoz: bad sheets");
                throw;
            },
            fw::Error);
    // Zero, a fraction and a string are refused, and so is 2^53, where a double no longer tells
    // neighbouring integers apart.
    for (const Json& budget : {Json(0), Json(1.5), Json(9007199254740992.0), Json("5")})
        EXPECT_THROW(
            try { convert(tables, Json::Object{{"cellBudget", budget}}); } catch (const fw::Error& error) {
                EXPECT_STREQ(error.what(), "radoz: bad cell budget");
                throw;
            },
            fw::Error);
    // A text document handed to the spreadsheet reader.
    try {
        // The package is well formed and has a text body, so it is the mimetype that makes the
        // reader refuse it.
        readOds(odt("<text:p>words</text:p>"));
        FAIL();
    } catch (const ParseError& error) {
        EXPECT_EQ(error.code(), "odf/parse-error/ods");
        EXPECT_STREQ(error.what(), "ods: unexpected mimetype \"application/vnd.oasis.opendocument.text\"");
    }
    // A spreadsheet without office:spreadsheet has no sheets.
    EXPECT_TRUE(readOds(odfOfKind(kSpreadsheetType, "<office:text/>"))->sheets.empty());
}

}  // namespace
}  // namespace qor::odf
