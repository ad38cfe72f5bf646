// Fonts of files made by real producers (pdflatex, LibreOffice, Ghostscript;
// see font_fixtures/make_pdf_fixtures.sh): every string the pages show,
// decoded with its font, must spell the text pdftotext read from the same
// file when the fixture was made, and every code must advance as far as
// mutool trace found. Spaces are left out of the text on both sides, since
// they come from positions, which are not the fonts' business.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "fw/utf8.h"
#include "pdf/document.h"
#include "pdf/font_decoder.h"
#include "pdf/lexer.h"
#include "pdf/tests/font_test_util.h"

namespace qor::pdf {
namespace {

// Code points without white space, with the Latin ligatures spelled out
// (pdftotext spells them out too).
std::u32string letters(std::string_view text) {
    static const std::map<char32_t, std::u32string_view> kLigatures = {
        {0xFB00, U"ff"}, {0xFB01, U"fi"}, {0xFB02, U"fl"}, {0xFB03, U"ffi"}, {0xFB04, U"ffl"}};
    std::u32string out;
    for (std::size_t pos = 0, length = 0; pos < text.size(); pos += length) {
        char32_t c = fw::utf8::decodeCodePoint(text, pos, length);
        if (c <= 0x20 || c == 0x0C || c == 0xA0 || c == 0x3000) continue;
        auto ligature = kLigatures.find(c);
        if (ligature != kLigatures.end()) out += ligature->second;
        else out += c;
    }
    return out;
}

std::size_t commonSubsequence(const std::u32string& a, const std::u32string& b) {
    std::vector<std::size_t> row(b.size() + 1, 0), previous(b.size() + 1, 0);
    for (char32_t x : a) {
        for (std::size_t j = 0; j < b.size(); ++j) row[j + 1] = x == b[j] ? previous[j] + 1 : std::max(row[j], previous[j + 1]);
        std::swap(row, previous);
    }
    return previous[b.size()];
}

struct Shown {
    std::string text;             // the decoded strings of every Tj, TJ, ' and " in content order
    std::size_t undecodable = 0;  // codes no font could decode
    std::vector<double> advances;  // of every code, in text space units per unit of font size
};

Shown shownText(Document& document) {
    Resolver resolve = [&](const Object& object) { return document.resolve(object); };
    Shown shown;
    for (std::size_t index = 0; index < document.pages.size(); ++index) {
        Object resources = resolvePageResources(document.pages[index].raw, resolve);
        Object fonts = document.resolve(resources.get("Font"));
        std::map<std::string, FontDecoder> decoders;
        std::vector<std::uint8_t> content = document.pageContents(index);
        Lexer lexer(content);
        const FontDecoder* font = nullptr;
        std::vector<Token> operands;
        int arrayDepth = 0;
        while (auto token = lexer.next()) {
            if (token->kind == TokenKind::OpenArray) ++arrayDepth;
            if (token->kind == TokenKind::CloseArray) --arrayDepth;
            if (token->kind != TokenKind::Keyword) {
                operands.push_back(std::move(*token));
                continue;
            }
            if (token->raw == "Tf" && operands.size() >= 2 && operands[operands.size() - 2].kind == TokenKind::Name) {
                const std::string& name = operands[operands.size() - 2].value;
                if (!decoders.contains(name)) decoders.emplace(name, buildDecoder(fonts.get(name), resolve));
                font = &decoders.at(name);
            } else if (font && (token->raw == "Tj" || token->raw == "TJ" || token->raw == "'" || token->raw == "\"")) {
                for (const Token& operand : operands) {
                    if (operand.kind != TokenKind::String && operand.kind != TokenKind::Hex) continue;
                    ShownText decoded = decodeShow(*font, operand.value);
                    shown.text += decoded.text;
                    shown.undecodable += decoded.undecodable;
                    for (const CharCode& code : font->split(operand.value)) {
                        shown.advances.push_back(font->width(code.code, code.bytes).value / 1000);
                    }
                }
            }
            if (arrayDepth == 0) operands.clear();
        }
        shown.text += "\n";
    }
    return shown;
}

std::vector<double> numbersOf(const std::string& text) {
    std::vector<double> numbers;
    std::istringstream in(text);
    for (double number; in >> number;) numbers.push_back(number);
    return numbers;
}

TEST(FontRealFiles, DecodedTextSpellsWhatPdftotextReads) {
    struct Case {
        const char* file;
        double minimum;  // of recall and precision over letters
        std::size_t undecodable;
        std::size_t approximateAdvances;  // codes whose widths are guesses by design
    };
    // The LaTeX file's math is shown in a different order from the one
    // pdftotext reads by position, and its summation sign is the CMEX10
    // glyph "summationtext", which no glyph list names (pdftotext prints
    // the letter of its code, "P"). Symbol and ZapfDingbats carry only
    // approximate widths: of the 8 codes shown in them only the space matches.
    const Case cases[] = {{"gs-type3.pdf", 1.0, 0, 0},
                          {"office-truetype.pdf", 1.0, 0, 0},
                          {"latex-cm.pdf", 0.96, 1, 0},
                          {"reportlab-standard14.pdf", 1.0, 0, 7}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.file);
        std::string bytes = testing::readFontFixture(test.file);
        ASSERT_FALSE(bytes.empty());
        std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        auto document = readDocument(view);
        Shown shown = shownText(*document);
        const std::string& text = shown.text;
        std::string stem = std::string(test.file).substr(0, std::string(test.file).size() - 4);
        std::u32string ours = letters(text);
        std::u32string theirs = letters(testing::readFontFixture(stem + ".pdftotext.txt"));
        std::size_t common = commonSubsequence(ours, theirs);
        double recall = static_cast<double>(common) / theirs.size();
        double precision = static_cast<double>(common) / ours.size();
        EXPECT_GE(recall, test.minimum) << text;
        EXPECT_GE(precision, test.minimum) << text;
        EXPECT_EQ(shown.undecodable, test.undecodable) << text;
        std::vector<double> advances = numbersOf(testing::readFontFixture(stem + ".mutool-advances.txt"));
        ASSERT_EQ(shown.advances.size(), advances.size());
        std::size_t different = 0;
        for (std::size_t i = 0; i < advances.size(); ++i) different += std::abs(shown.advances[i] - advances[i]) > 0.001;
        EXPECT_EQ(different, test.approximateAdvances);
    }
}

}  // namespace
}  // namespace qor::pdf
