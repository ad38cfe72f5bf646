/*
 * Builds the cross-reference index and the merged trailer in one of two ways. The walk reads the
 * startxref offset near the end of the file and follows /Prev from section to section, newest
 * first, so the first definition met for a number wins and overridden ones stay with their
 * section. The rebuild scans the bytes for object headers in file order, so there a later
 * definition replaces an earlier one. Both gather trailer dictionaries, merge them with the newest
 * (or the last in the file) leading, and pass the result to typeTrailer.
 */
#include "pdf/xref_index.h"

#include <algorithm>
#include <iterator>
#include <set>

#include "pdf/filters.h"
#include "pdf/parser.h"
#include "pdf/pdf_errors.h"
#include "pdf/syntax.h"

namespace qor::pdf {

namespace {

fw::Json at(std::size_t offset) { return fw::Json::Object{{"offset", offset}}; }

// Call this for the newest section first. addNew erases from `entries` what it takes, so only the
// overridden definitions are left to move into the section record. Moving them there first would
// leave nothing to index.
void addSection(XrefIndex& index, std::optional<std::size_t> offset, const char* kind, XrefEntries entries) {
    index.entries.addNew(entries);  // the first definition wins; the ones left behind are overridden
    index.sections.push_back({offset, kind, std::move(entries)});
}

// The cross-reference stream at `offset` of the file (`pos` in the window):
// its entries and its dictionary.
XrefStreamSection readXrefStream(const Window& window, std::size_t pos, std::size_t offset) {
    auto bad = [&] {
        throwParse("pdf/document/bad-xref-section", "neither an xref table nor a cross-reference stream at startxref", at(offset));
    };
    // The walk clamps an offset beyond the window to the window's size, so such an offset ends
    // here as a bad section.
    if (pos >= window.bytes.size()) bad();
    IndirectObject object;
    try {
        object = parseIndirectFromBytes(window.bytes, pos);
    } catch (const ParseError&) {
        bad();
    }
    if (!object.value.isStream() || !object.value.get("Type").isName("XRef")) bad();
    // Resolving the reference would need the very index that is still being assembled.
    if (object.value.get("Length").isRef()) {
        throwParse("pdf/document/xrefstm-indirect-length", "a cross-reference stream may not use an indirect /Length", at(offset));
    }
    FileView::requireWhole(window, object.value, object.value.get("Length"), offset);
    Decoded decoded = decodeStream(object.value);
    return parseCrossRefStream(decoded.bytes, Object::dict(object.value.asStream().dict));
}

// Newest first: each older trailer only adds keys still missing, never the
// keys that describe its own section.
Object mergeTrailers(const std::vector<Object>& trailers) {
    // With a newest trailer {Size, Root} and an older one {Size, Info, Prev}, the result is {Size,
    // Root, Info}: Size stays as the newest has it, and the older Prev is dropped because it
    // belongs to the older section's place in the chain.
    static const std::set<std::string, std::less<>> kSectionKeys{
        "Prev", "XRefStm", "Type", "W", "Index", "Length", "Filter", "DecodeParms", "F", "FFilter", "FDecodeParms", "DL"};
    // A trailer that is no dictionary is handed back unmerged, before asDict is called on any of
    // them. The list must not be empty, since the first element is the base of the merge.
    for (const Object& trailer : trailers) {
        if (!trailer.isDict()) return trailer;
    }
    Dict merged = trailers.front().asDict();
    for (std::size_t i = 1; i < trailers.size(); ++i) {
        for (const auto& [key, value] : trailers[i].asDict().entries()) {
            if (!merged.has(key) && !kSectionKeys.contains(key)) merged.set(key, value);
        }
    }
    return Object::dict(std::move(merged));
}

std::size_t skipWhite(std::span<const std::uint8_t> bytes, std::size_t pos) {
    while (pos < bytes.size() && isWhite(bytes[pos])) ++pos;
    return pos;
}

// Setting bit 0x20 folds ASCII capitals onto small letters: 'Q' (0x51) is tested as 'q' (0x71).
bool isAlnum(std::uint8_t b) { return isDigit(b) || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z'); }

// The start of an object header "N G obj" whose keyword stands at `obj`, if any.
std::optional<std::size_t> headerBefore(std::span<const std::uint8_t> bytes, std::size_t obj) {
    // The keyword has to end here; "object" is no header.
    if (obj + 3 < bytes.size() && isAlnum(bytes[obj + 3])) return std::nullopt;
    std::size_t pos = obj;
    // Steps `pos` back over at most `most` matching bytes and returns how many there were. The
    // calls share `pos`, so they read the header from right to left. For "12 0 obj" with `obj` at
    // 5, `pos` goes to 4, 3, 2 and then 0, which is returned.
    auto run = [&](auto predicate, std::size_t most) {
        std::size_t count = 0;
        while (pos > 0 && predicate(bytes[pos - 1]) && count < most) --pos, ++count;
        return count;
    };
    auto digit = [](std::uint8_t b) { return isDigit(b); };
    auto white = [](std::uint8_t b) { return isWhite(b); };
    // Requiring white space before the keyword also turns away the "obj" inside "endobj".
    if (run(white, SIZE_MAX) == 0) return std::nullopt;
    // One digit more than allowed is asked for, so a run of six is seen as too long instead of
    // being cut to its last five. The object number below works the same way with ten and eleven.
    std::size_t genDigits = run(digit, 6);
    if (genDigits == 0 || genDigits > 5) return std::nullopt;
    if (run(white, SIZE_MAX) == 0) return std::nullopt;
    std::size_t numDigits = run(digit, 11);
    if (numDigits == 0 || numDigits > 10) return std::nullopt;
    // A number glued to a letter, as in "x12 0 obj", is part of another word.
    if (pos > 0 && isAlnum(bytes[pos - 1])) return std::nullopt;
    return pos;
}

}  // namespace

// The map iterates in ascending number order, so the array starts out sorted, as find and addNew
// need it.
SortedXrefEntries::SortedXrefEntries(const XrefEntries& entries) : items_(entries.begin(), entries.end()) {}

// Keeps `items_` sorted and free of duplicate numbers. With 1 and 4 here and 2, 4 and 9 in the
// section, the array becomes 1, 2, 4, 9 and the section keeps only its own 4. Iterators taken
// earlier are invalid after a merge.
void SortedXrefEntries::addNew(XrefEntries& section) {
    std::vector<Item> added;
    for (auto entry = section.begin(); entry != section.end();) {
        if (find(entry->first) != end()) {
            ++entry;
            continue;
        }
        added.emplace_back(*entry);
        entry = section.erase(entry);
    }
    if (added.empty()) return;
    std::vector<Item> merged;
    merged.reserve(items_.size() + added.size());
    auto byNumber = [](const Item& a, const Item& b) { return a.first < b.first; };
    // Both inputs are sorted, `added` because it was filled in map order, so one linear pass is
    // enough and no later sort is needed.
    std::merge(items_.begin(), items_.end(), added.begin(), added.end(), std::back_inserter(merged), byNumber);
    items_ = std::move(merged);
}

SortedXrefEntries::const_iterator SortedXrefEntries::find(std::int64_t num) const noexcept {
    auto found = std::lower_bound(items_.begin(), items_.end(), num, [](const Item& item, std::int64_t n) { return item.first < n; });
    // lower_bound stops at the first number not below `num`, so equality must still be checked:
    // among 1, 4 and 9, a search for 5 stops at 9 and has to give end().
    return found != items_.end() && found->first == num ? found : items_.end();
}

IndexedFile walkXrefChain(FileView& file, std::vector<Loss>& losses) {
    Window end = file.tail(kStartXrefWindow);
    std::optional<std::size_t> startxref = locateStartXref(end.bytes);
    if (!startxref) throwParse("pdf/document/no-startxref", "startxref keyword not found near EOF");
    // The keyword's position counts from the start of the tail window, but the number read after
    // it is an offset in the file.
    std::size_t offset = readStartXref(end.bytes, *startxref);

    IndexedFile indexed;
    std::vector<Object> trailers;
    std::set<std::size_t> visited;
    // A repeated offset fails to insert and ends the loop with what was gathered: a chain 900,
    // 500, 900 reads two sections. The size limit does the same for a chain that is merely too
    // long.
    while (visited.size() < kMaxXrefSections && visited.insert(offset).second) {
        // The section and its trailer are added only once both are read:
        // a window too short reads them again.
        bool table = false;
        // The callback can run more than once for one section, so it sets `table` afresh on each
        // run and touches the index and `losses` only after the parsing that may fail.
        Object trailer = file.parseAt(offset, [&](const Window& window) {
            auto bytes = window.bytes;
            // Turns the file offset into a window position, clamped so that subspan stays in
            // range. White space is skipped, so an offset pointing slightly before the section
            // still works.
            std::size_t pos = skipWhite(bytes, static_cast<std::size_t>(std::min<std::uint64_t>(offset - window.offset, bytes.size())));
            table = asText(bytes.subspan(pos)).starts_with("xref");
            if (!table) {
                XrefStreamSection stream = readXrefStream(window, pos, pos + window.offset);
                addSection(indexed.index, offset, "stream", std::move(stream.entries));
                return stream.trailer;
            }
            XrefTable table = parseXrefTable(bytes, pos);
            Object dict = parseTrailerDict(bytes, table.end).dict;
            for (const std::string& shape : table.tolerated) {
                losses.push_back({"pdf/document/xref-tolerated", "a cross-reference table shape outside the standard was read",
                                  fw::Json::Object{{"shape", shape}, {"at", offset}}});
            }
            addSection(indexed.index, offset, "table", std::move(table.entries));
            return dict;
        });
        const Object& hybrid = trailer.get("XRefStm");
        // A hybrid file's table names an extra stream here. Added after the table and before /Prev
        // is followed, its entries rank below the table's own and above those of older sections. A
        // value that is no integer or lies outside the file is ignored, and the stream's
        // dictionary is not used as a trailer.
        if (table && hybrid.isInt() && hybrid.asInt() >= 0 && static_cast<std::uint64_t>(hybrid.asInt()) < file.size()) {
            auto at = static_cast<std::size_t>(hybrid.asInt());
            XrefStreamSection stream =
                file.parseAt(at, [&](const Window& window) { return readXrefStream(window, at - window.offset, at); });
            addSection(indexed.index, at, "stream", std::move(stream.entries));
        }
        trailers.push_back(trailer);
        const Object& prev = trailer.get("Prev");
        // A /Prev that is absent, negative or points at its own section ends the chain normally;
        // the sections read so far are kept.
        if (!prev.isInt() || prev.asInt() < 0 || static_cast<std::uint64_t>(prev.asInt()) == offset) break;
        offset = static_cast<std::size_t>(prev.asInt());
    }
    if (trailers.empty()) throwParse("pdf/document/no-trailer", "no usable trailer dictionary found");
    indexed.trailer = typeTrailer(mergeTrailers(trailers));
    return indexed;
}

IndexedFile rebuildXref(std::span<const std::uint8_t> bytes, const std::string& cause, std::vector<Loss>& losses) {
    std::string_view text = asText(bytes);
    IndexedFile file;
    XrefEntries entries;
    std::optional<Ref> catalog;
    // Starting at -1 makes the fallback /Size 0 when no object is found.
    std::int64_t highest = -1;
    std::vector<std::pair<std::size_t, Object>> candidates;  // trailers by offset
    // Every `endstream` of the file, found once: a file of many streams
    // without a usable /Length would otherwise be scanned once per stream.
    std::vector<std::size_t> endstreams;
    for (std::size_t at = text.find("endstream"); at != std::string_view::npos; at = text.find("endstream", at + 9)) {
        endstreams.push_back(at);
    }
    // Finds the first `endstream` at or after `from` that starts before `limit`. With keywords at
    // 300 and 900, a search from 400 with limit 800 finds nothing.
    EndstreamFinder findEndstream = [&](std::size_t from, std::size_t limit) -> std::optional<std::size_t> {
        auto next = std::lower_bound(endstreams.begin(), endstreams.end(), from);
        if (next == endstreams.end() || *next >= limit) return std::nullopt;
        return *next;
    };

    for (std::size_t obj = text.find("obj"); obj != std::string_view::npos; obj = text.find("obj", obj + 3)) {
        std::optional<std::size_t> start = headerBefore(bytes, obj);
        if (!start) continue;
        IndirectObject object;
        try {
            // No index exists yet to look references up in, so each resolves to a null object. A
            // stream whose /Length is a reference then depends on findEndstream for its end.
            object = parseIndirectFromBytes(bytes, *start, [](const Ref&) { return Object(); }, findEndstream);
        } catch (const ParseError&) {
            continue;
        }
        XrefEntry entry;
        entry.offset = static_cast<std::int64_t>(*start);
        entry.gen = object.gen;
        entries[object.num] = entry;  // the last definition in the file wins
        highest = std::max(highest, object.num);
        const Object& type = object.value.get("Type");
        if (type.isName("Catalog")) catalog = Ref{object.num, object.gen};
        if (!object.value.isStream()) continue;
        // A cross-reference stream's dictionary doubles as a trailer, so it competes with the
        // classic ones by offset.
        if (type.isName("XRef")) candidates.emplace_back(*start, Object::dict(object.value.asStream().dict));
        if (type.isName("ObjStm")) {
            // Members are entered only after decoding and parsing have both succeeded, so a broken
            // object stream adds none of them, while its own entry stays. Members replace earlier
            // definitions of the same numbers and can be replaced by later ones.
            try {
                Decoded decoded = decodeStream(object.value);
                auto members = parseObjectStream(decoded.bytes, object.value);
                for (std::size_t i = 0; i < members.size(); ++i) {
                    XrefEntry member;
                    member.type = XrefType::Compressed;
                    member.objStm = object.num;
                    member.index = static_cast<std::int64_t>(i);
                    entries[members[i].num] = member;
                    highest = std::max(highest, members[i].num);
                    // Objects inside an object stream have generation 0 by definition.
                    if (members[i].value.get("Type").isName("Catalog")) catalog = Ref{members[i].num, 0};
                }
            } catch (const PdfError&) {
            }
        }
    }
    for (std::size_t found = text.find("trailer"); found != std::string_view::npos; found = text.find("trailer", found + 7)) {
        // Accepts the keyword only as a whole word, so "trailers" does not count.
        if ((found > 0 && isAlnum(bytes[found - 1])) || (found + 7 < bytes.size() && isAlnum(bytes[found + 7]))) continue;
        try {
            candidates.emplace_back(found, parseTrailerDict(bytes, found).dict);
        } catch (const ParseError&) {
        }
    }
    // mergeTrailers lets the first element win, so the trailer standing last in the file has to
    // come first: of two at 500 and 9000, the one at 9000 leads.
    std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    Dict merged;
    // mergeTrailers needs at least one trailer. Without any, `merged` stays empty and /Root and
    // /Size come from the scan below.
    if (!candidates.empty()) {
        std::vector<Object> trailers;
        for (auto& candidate : candidates) trailers.push_back(candidate.second);
        merged = mergeTrailers(trailers).asDict();
    }
    if (!merged.has("Root") && catalog) merged.set("Root", Object::ref(catalog->num, catalog->gen));
    // /Size is one more than the highest object number: objects 1 to 7 give 8.
    if (!merged.has("Size")) merged.set("Size", Object::integer(highest + 1));
    file.trailer = typeTrailer(Object::dict(std::move(merged)));
    file.index.entries = SortedXrefEntries(entries);
    file.index.sections.push_back({std::nullopt, "rebuilt", {}});
    losses.push_back({"pdf/document/xref-rebuilt", "the cross-reference chain could not be used; the table was rebuilt from the file",
                      fw::Json::Object{{"cause", cause}, {"entries", entries.size()}}});
    return file;
}

}  // namespace qor::pdf
