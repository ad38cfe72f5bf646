/*
 * Holds the table of content-stream operators and finds entries by operator text. The rows of kOps
 * stand in groups by category, and contentOps hands them out in that order. kSorted is a second
 * view of the same rows, pointers sorted at compile time, in which lookupOp does a binary search.
 * Both refer to static data, so the pointers and spans given out stay valid for the whole run.
 */
#include "pdf/content_ops.h"

#include <algorithm>
#include <array>

namespace qor::pdf {

namespace {

using enum OpCategory;
// Stands for a negative marker, not a count, so code that compares operand counts has to test for
// it first.
constexpr int kVar = kVariableArity;

// Each operator may have one row only, since a lookup returns a single entry. Case matters: "S"
// strokes the path and "s" closes it first. An array counts as one operand, which is why TJ has 1
// however many strings it shows. A new row is picked up by kSorted without further changes.
constexpr OpInfo kOps[] = {
    {"q", GState, 0, "save graphics state"},
    {"Q", GState, 0, "restore graphics state"},
    {"cm", GState, 6, "concatenate matrix to CTM"},
    {"w", GState, 1, "set line width"},
    {"J", GState, 1, "set line cap"},
    {"j", GState, 1, "set line join"},
    {"M", GState, 1, "set miter limit"},
    {"d", GState, 2, "set dash pattern"},
    {"ri", GState, 1, "set rendering intent"},
    {"i", GState, 1, "set flatness"},
    {"gs", GState, 1, "set graphics state parameters"},
    {"d0", GState, 2, "set glyph width (Type 3)"},
    {"d1", GState, 6, "set glyph width and box (Type 3)"},
    {"m", Path, 2, "begin subpath"},
    {"l", Path, 2, "line to"},
    {"c", Path, 6, "cubic curve"},
    {"v", Path, 4, "cubic curve, first control point at current point"},
    {"y", Path, 4, "cubic curve, second control point at end point"},
    {"h", Path, 0, "close subpath"},
    {"re", Path, 4, "rectangle"},
    {"S", Paint, 0, "stroke"},
    {"s", Paint, 0, "close and stroke"},
    {"f", Paint, 0, "fill (nonzero)"},
    {"F", Paint, 0, "fill (nonzero, obsolete)"},
    {"f*", Paint, 0, "fill (even-odd)"},
    {"B", Paint, 0, "fill and stroke (nonzero)"},
    {"B*", Paint, 0, "fill and stroke (even-odd)"},
    {"b", Paint, 0, "close, fill and stroke (nonzero)"},
    {"b*", Paint, 0, "close, fill and stroke (even-odd)"},
    {"n", Paint, 0, "end path without painting"},
    {"W", Clip, 0, "clip (nonzero)"},
    {"W*", Clip, 0, "clip (even-odd)"},
    {"CS", Color, 1, "set stroking colour space"},
    {"cs", Color, 1, "set non-stroking colour space"},
    {"SC", Color, kVar, "set stroking colour"},
    {"sc", Color, kVar, "set non-stroking colour"},
    {"SCN", Color, kVar, "set stroking colour (patterns, separations)"},
    {"scn", Color, kVar, "set non-stroking colour (patterns, separations)"},
    {"G", Color, 1, "set stroking grey"},
    {"g", Color, 1, "set non-stroking grey"},
    {"RG", Color, 3, "set stroking RGB"},
    {"rg", Color, 3, "set non-stroking RGB"},
    {"K", Color, 4, "set stroking CMYK"},
    {"k", Color, 4, "set non-stroking CMYK"},
    {"sh", Shading, 1, "paint shading"},
    {"BI", Image, 0, "begin inline image"},
    {"ID", Image, 0, "inline image data"},
    {"EI", Image, 0, "end inline image"},
    {"Do", XObject, 1, "paint XObject"},
    {"MP", Marked, 1, "marked-content point"},
    {"DP", Marked, 2, "marked-content point with properties"},
    {"BMC", Marked, 1, "begin marked content"},
    {"BDC", Marked, 2, "begin marked content with properties"},
    {"EMC", Marked, 0, "end marked content"},
    {"BT", Text, 0, "begin text object"},
    {"ET", Text, 0, "end text object"},
    {"Tc", Text, 1, "set character spacing"},
    {"Tw", Text, 1, "set word spacing"},
    {"Tz", Text, 1, "set horizontal scaling"},
    {"TL", Text, 1, "set leading"},
    {"Tf", Text, 2, "set font and size"},
    {"Tr", Text, 1, "set rendering mode"},
    {"Ts", Text, 1, "set rise"},
    {"Td", Text, 2, "move text position"},
    {"TD", Text, 2, "move text position and set leading"},
    {"Tm", Text, 6, "set text matrix"},
    {"T*", Text, 0, "move to next line"},
    {"Tj", Text, 1, "show string"},
    {"TJ", Text, 1, "show strings with positioning"},
    {"'", Text, 1, "next line and show string"},
    {"\"", Text, 3, "set spacing, next line and show string"},
    {"BX", Compat, 0, "begin compatibility section"},
    {"EX", Compat, 0, "end compatibility section"},
};

// The table sorted by operator, for lookups.
constexpr auto kSorted = [] {
    std::array<const OpInfo*, std::size(kOps)> sorted{};
    for (std::size_t i = 0; i < sorted.size(); ++i) sorted[i] = &kOps[i];
    // Plain byte order, so "B" comes before "B*" and capitals before small letters. lookupOp must
    // compare in the same way, or its search would miss entries.
    std::sort(sorted.begin(), sorted.end(), [](const OpInfo* a, const OpInfo* b) { return a->op < b->op; });
    return sorted;
}();

}  // namespace

std::string_view categoryName(OpCategory category) noexcept {
    // Indexed by the enumerator's value, so the names must stay in the order of OpCategory: Clip
    // is 3 and gives "clip". A value outside the enumeration would read past the array.
    static constexpr std::string_view kNames[] = {"gstate",  "path",    "paint",  "clip", "color", "shading",
                                                  "image",   "xobject", "marked", "text", "compat"};
    return kNames[static_cast<std::size_t>(category)];
}

std::span<const OpInfo> contentOps() noexcept { return kOps; }

const OpInfo* lookupOp(std::string_view op) noexcept {
    auto found = std::lower_bound(kSorted.begin(), kSorted.end(), op,
                                  [](const OpInfo* info, std::string_view key) { return info->op < key; });
    // lower_bound gives the first entry not less than the key, which need not be equal to it: "Tx"
    // lands on "Tz". The comparison turns such a near miss into nullptr, and the end test must
    // come before the entry is read.
    return found != kSorted.end() && (*found)->op == op ? *found : nullptr;
}

}  // namespace qor::pdf
