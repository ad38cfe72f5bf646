/*
 * Reads link reference definitions off the front of a paragraph and stores them in a map keyed by
 * normalised label. parseReferenceDefinitions calls parseOneDefinition on the remaining text until
 * it returns 0, so the caller learns how much of the paragraph was definitions. A definition is
 * added only after it has matched whole, so a failed attempt leaves the map unchanged.
 */
#include "md/ref_map.h"

#include <algorithm>

#include "md/common.h"
#include "md/scanners.h"
#include "md/unicode.h"

namespace qor::md {

namespace {

std::size_t skipSpacesAndTabs(std::string_view t, std::size_t i) {
    while (i < t.size() && isSpaceOrTab(t[i])) ++i;
    return i;
}

// From `i`, only blanks up to the line end (or the text end): the position after the line end, else npos.
std::size_t restOfLineBlank(std::string_view t, std::size_t i) {
    i = skipSpacesAndTabs(t, i);
    if (i == t.size()) return i;
    if (t[i] == '\n') return i + 1;
    if (t[i] == '\r') return (i + 1 < t.size() && t[i + 1] == '\n') ? i + 2 : i + 1;
    return std::string_view::npos;
}

// One definition at the start of `t`; returns the bytes consumed or 0.
std::size_t parseOneDefinition(std::string_view t, RefMap& refmap) {
    std::size_t i = skipSpacesAndTabs(t, 0);
    if (i > 3 || i >= t.size() || t[i] != '[') return 0;
    const std::size_t labelLength = scanLinkLabel(t, i);
    if (labelLength == 0) return 0;
    const std::string_view label = t.substr(i + 1, labelLength - 2);
    i += labelLength;
    if (i >= t.size() || t[i] != ':') return 0;
    bool lineEnd;
    i = skipSpacesAndOneLineEnd(t, i + 1, lineEnd);
    const Destination destination = scanLinkDestination(t, i, false);
    if (!destination.matched) return 0;
    i += destination.length;
    // Kept so that a failed title can be given up: when "[a]: /u" is followed by a line "'t' x",
    // text follows the title, so the definition ends after "/u" and the second line stays in the
    // paragraph.
    const std::size_t afterDestination = i;

    std::string title;
    std::size_t end = std::string_view::npos;
    const std::size_t titleStart = skipSpacesAndOneLineEnd(t, i, lineEnd);
    // A title needs white space before it: when nothing was skipped, titleStart equals
    // afterDestination and no title is tried.
    if (titleStart > afterDestination) {
        const std::size_t titleLength = scanLinkTitle(t, titleStart);
        if (titleLength) {
            end = restOfLineBlank(t, titleStart + titleLength);
            if (end != std::string_view::npos) title = unescapeString(t.substr(titleStart + 1, titleLength - 2));
        }
    }
    if (end == std::string_view::npos) end = restOfLineBlank(t, afterDestination);
    if (end == std::string_view::npos) return 0;
    refmap.add(normalizeLabel(label), {normalizeURI(unescapeString(destination.raw)), std::move(title)});
    return end;
}

}  // namespace

void RefMap::add(std::string normalizedLabel, LinkReference reference) {
    if (normalizedLabel.empty()) return;
    // try_emplace leaves an existing entry as it is, which makes the first definition win.
    map_.try_emplace(std::move(normalizedLabel), std::move(reference));
}

const LinkReference* RefMap::find(std::string_view normalizedLabel) const {
    const auto it = map_.find(std::string(normalizedLabel));
    return it == map_.end() ? nullptr : &it->second;
}

DefinitionsConsumed parseReferenceDefinitions(std::string_view text, RefMap& refmap) {
    DefinitionsConsumed consumed;
    while (consumed.bytes < text.size() && text[consumed.bytes] == '[') {
        const std::size_t used = parseOneDefinition(text.substr(consumed.bytes), refmap);
        // Zero means no definition starts here; without the break the loop would never advance.
        if (used == 0) break;
        const std::string_view piece = text.substr(consumed.bytes, used);
        consumed.lines += static_cast<int>(std::count(piece.begin(), piece.end(), '\n'));
        consumed.bytes += used;
    }
    return consumed;
}

}  // namespace qor::md
