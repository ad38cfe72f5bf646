// Worksheet rows scanned straight from the part's text against the same part
// read by the full parser: a comment inside <sheetData> sends a part to the
// parser without changing what it means, so both readings of each case must
// give the same sheet, or the same failure.
#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <vector>

#include "ooxml/ooxml_errors.h"
#include "ooxml/xlsx_sheet.h"

namespace qor::ooxml::xlsx {
namespace {

const std::string kMain = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";

// Everything the reader keeps of a sheet, as text.
std::string describe(const Sheet& sheet, const SheetLinks& links) {
    std::string out;
    for (const std::vector<Cell>& row : sheet.rows) {
        out += "row:";
        for (const Cell& c : row)
            out += " [" + std::to_string(static_cast<int>(c.value)) + "/" + std::to_string(static_cast<int>(c.type)) +
                   " " + std::to_string(c.number) + " i" + std::to_string(c.index) + " f" + std::to_string(c.formula) +
                   " s" + std::to_string(c.style) + (c.filler ? " filler" : "") + "]";
        out += "\n";
    }
    for (std::uint64_t n : sheet.rowNumbers) out += "number " + std::to_string(n) + "\n";
    for (const std::string& text : sheet.texts) out += "text <" + text + ">\n";
    for (const Formula& f : sheet.formulas) {
        out += "formula <" + f.text + "> t=" + f.type + " ref=" + f.ref +
               " si=" + (f.sharedIndex ? std::to_string(*f.sharedIndex) : "-");
        for (const auto& [name, value] : f.attrs) out += " " + name + "=" + value;
        out += "\n";
    }
    for (const std::string& merge : sheet.merges) out += "merge " + merge + "\n";
    for (const std::string& id : links.tableRelIds) out += "table " + id + "\n";
    for (const std::string& id : links.drawingRelIds) out += "drawing " + id + "\n";
    return out;
}

std::string read(const std::string& text, const SheetLimits& limits) {
    const std::vector<std::string> sharedStrings = {"zero", "one"};
    Sheet sheet;
    try {
        const SheetLinks links = readSheetPart(text, "/xl/worksheets/sheet1.xml", limits, sharedStrings, sheet);
        return describe(sheet, links);
    } catch (const fw::Error& e) {
        std::string cause;
        try {
            if (e.cause()) std::rethrow_exception(e.cause());
        } catch (const std::exception& inner) {
            cause = inner.what();
        }
        return "error " + e.code() + " | " + e.what() + " | " + cause;
    }
}

// Each case's "@" marks a place inside <sheetData>.
void expectSameReading(const std::string& text, const SheetLimits& limits = {}) {
    const std::size_t at = text.find('@');
    ASSERT_NE(at, std::string::npos) << text;
    std::string plain = text, commented = text;
    plain.erase(at, 1);
    commented.replace(at, 1, "<!---->");
    const std::string scanned = read(plain, limits);
    EXPECT_EQ(scanned, read(commented, limits)) << plain;
    EXPECT_FALSE(scanned.empty()) << plain;
}

std::string worksheet(const std::string& inner) { return "<worksheet " + kMain + ">" + inner + "</worksheet>"; }

TEST(XlsxSheetData, ScannedRowsReadAsParsed) {
    const std::vector<std::string> cases = {
        // Values of every type, fillers, gaps and self-closing elements.
        worksheet(R"(<sheetData>@<row r="1" spans="1:3"><c r="A1"><v>1.5</v></c><c r="C1" t="s"><v>1</v></c>)"
                  R"(<c t="b"><v>1</v></c><c t="e"><v>#DIV/0!</v></c><c t="s"><v>9</v></c></row><row r="3"/>)"
                  R"(<row r="2"><c t="str"><f>A1&amp;"x"</f><v>a&lt;b&#233;</v></c><c/><c t="n"><v/></c>)"
                  R"(<c t="b"></c><c t="s"><v></v></c><c><v>text</v></c><c t="d"><v>2024-01-01</v></c></row></sheetData>)"),
        // White space everywhere, quotes of both kinds, spaces around "=".
        worksheet("<sheetData>\n  <row r = '1' >\n    <c r=\"B1\"\n s='3'>\n      <v>\t2 </v>\n    </c>\n  </row>\n@"
                  "<row>text<c>x<v>7</v>y</c></row></sheetData>\n<mergeCells><mergeCell ref=\"A1:B1\"/></mergeCells>"),
        // Repeated attributes take their last value; a second <v> or <is>
        // counts for nothing; an empty formula gives way to the next.
        worksheet(R"(<sheetData>@<row><c r="A1" t="n" r="C1" t="s"><v>0</v><v>1</v></c><c><f/><f>1+1</f><v>2</v><f>no</f></c>)"
                  R"(<c t="inlineStr"><is><t xml:space="preserve"> a </t><t>b</t></is><is><t>c</t></is></c>)"
                  R"(<c t="inlineStr"><is/></c><c t="inlineStr"/><c t="inlineStr"><v>v</v></c></row></sheetData>)"),
        // Formula attributes, shared and array.
        worksheet(R"(<sheetData>@<row><c><f t="shared" ref="A1:A3" si="0" aca="1">A1</f><v>1</v></c>)"
                  R"(<c><f t="shared" si="0"/><v>2</v></c><c><f t="array" ref="C1" si="x">{1}</f></c></row></sheetData>)"),
        // Prefixed elements, a byte-order mark and a declaration, two sheet
        // data elements, and one nested deeper, whose rows are not the sheet's.
        "\xEF\xBB\xBF<?xml version=\"1.0\"?><x:worksheet xmlns:x=\"u\" xmlns:r=\"v\"><x:sheetData><x:row><x:c>"
        "<x:v>1</x:v></x:c></x:row>@</x:sheetData><x:sheetData><x:row r=\"4\"><x:c t=\"inlineStr\"><x:is><x:t>in</x:t>"
        "</x:is></x:c></x:row></x:sheetData><x:extLst><x:sheetData><x:row><x:c><x:v>9</x:v></x:c></x:row></x:sheetData>"
        "</x:extLst><x:tableParts><x:tablePart r:id=\"rId1\"/></x:tableParts><x:drawing r:id=\"rId2\"/></x:worksheet>",
        // Forms only the parser reads: references in attributes, CDATA,
        // rich inline strings, other elements in a cell.
        worksheet(R"(<sheetData>@<row r="&#49;"><c r="B1"><v><![CDATA[5]]></v></c><c t="inlineStr"><is><r><t>rich</t>)"
                  R"(</r><t>t</t></is></c><c><extLst/><v>3</v></c></row></sheetData>)"),
        // Faults in the sheet data and around it.
        worksheet("<sheetData>@<row><c></row></sheetData>"),
        worksheet("<sheetData>@<row><c r=A1><v>1</v></c></row></sheetData>"),
        worksheet("<sheetData>@<row><c r=\"A1><v>1</v></c></row></sheetData>"),
        worksheet("<sheetData>@<row><c><v>1</x></c></row></sheetData>"),
        worksheet("<sheetData>@<row><c><v>1</v></c></row>"),
        worksheet("<sheetData>@</sheetData><mergeCells></mergeCell>"),
        "<worksheet><sheetData>@</sheetData></worksheet><worksheet/>",
    };
    for (const std::string& text : cases) expectSameReading(text);
}

TEST(XlsxSheetData, LimitsFailAsParsed) {
    const std::string rows = worksheet(R"(<sheetData>@<row><c><v>1</v></c><c/></row><row r="7"><c/></row></sheetData>)");
    SheetLimits cells{.maxCellsPerSheet = 2};
    SheetLimits rowCount{.maxRowsPerSheet = 1};
    SheetLimits rowNumber{.maxRowsPerSheet = 5};
    for (const SheetLimits& limits : {cells, rowCount, rowNumber}) expectSameReading(rows, limits);
    EXPECT_NE(read(rows, rowNumber).find("maxRowsPerSheet"), std::string::npos);
}

}  // namespace
}  // namespace qor::ooxml::xlsx
