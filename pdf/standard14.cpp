/*
 * Looks up the metrics of the Standard 14 fonts by name in a text table linked into the program.
 * The first lookup parses the table through parseTable, and table() keeps the result for later
 * calls. isStandard14 and lookupStandard14 both go through find, which wants an exact name; for an
 * unknown one the former answers false and the latter throws.
 */
#include "pdf/standard14.h"

#include <cstddef>
#include <sstream>

#include "pdf/font_errors.h"

namespace qor::pdf {

extern const unsigned char kStandard14Metrics[];
extern const std::size_t kStandard14MetricsSize;

namespace {

// Lines of "key values"; each "font" line starts a record (see
// pdf/data/make_standard14.py for the layout).
std::vector<Standard14Metrics> parseTable() {
    std::istringstream in(std::string(reinterpret_cast<const char*>(kStandard14Metrics), kStandard14MetricsSize));
    std::vector<Standard14Metrics> fonts;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        if (key == "font") {
            fonts.emplace_back();
            fields >> fonts.back().name;
        }
        // Skips lines before the first "font" line, as there is no record to fill yet.
        if (fonts.empty()) continue;
        Standard14Metrics& font = fonts.back();
        if (key == "family") fields >> font.family;
        else if (key == "weight") fields >> font.weight;
        else if (key == "flags") fields >> font.flags;
        else if (key == "bbox") for (double& v : font.bbox) fields >> v;
        else if (key == "metrics")
            fields >> font.ascent >> font.descent >> font.capHeight >> font.xHeight >> font.stemV >> font.stemH >>
                font.italicAngle;
        else if (key == "widths") for (int& w : font.widths) fields >> w;
    }
    return fonts;
}

const std::vector<Standard14Metrics>& table() {
    // Built once, on first use, and not changed afterwards, so the pointers and references handed
    // out by find and lookupStandard14 stay valid.
    static const std::vector<Standard14Metrics> fonts = parseTable();
    return fonts;
}

const Standard14Metrics* find(std::string_view name) {
    for (const Standard14Metrics& font : table()) {
        if (font.name == name) return &font;
    }
    return nullptr;
}

}  // namespace

bool isStandard14(std::string_view name) { return find(name) != nullptr; }

const Standard14Metrics& lookupStandard14(std::string_view name) {
    if (const Standard14Metrics* font = find(name)) return *font;
    std::string expected;
    // Runs only on failure; the separator is left out before the first name.
    for (const Standard14Metrics& font : table()) expected += (expected.empty() ? "" : ", ") + font.name;
    throw fonts::ContractError("unknown Standard 14 font '" + std::string(name) + "' \u2014 expected one of: " + expected,
                               "fonts/unknown-standard14", fw::Json::Object{{"name", std::string(name)}});
}

}  // namespace qor::pdf
