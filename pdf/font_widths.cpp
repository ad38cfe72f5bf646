/*
 * Chooses one source of widths at construction and answers every later query from it. The
 * constructor branches on the subtype, one of the read methods fills the tables and sets source_,
 * and width() switches on source_. If a reader gives up before setting it, the fixed guess of 500
 * stays in force. The guessed flag travels with each value, so callers can tell a stated width
 * from a fallback.
 */
#include "pdf/font_widths.h"

#include <cmath>
#include <limits>

namespace qor::pdf {

namespace {

constexpr std::uint32_t kMaxCid = 65535;  // CIDs past this are ignored in /W (memory)
// Widths set while reading /W: runs of "first last width" may each cover
// every CID, and an array may hold a million of them (time).
constexpr std::size_t kMaxWidthAssignments = 1u << 21;
// NaN marks a gap because 0 is a valid width. It compares unequal even to itself, so test it with
// std::isnan.
constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();

}  // namespace

FontWidths::FontWidths(const TypedFont& font, const Resolver& resolve, const Encoding* encoding, bool hasCidMapping) {
    if (font.subtype == "Type0") {
        Object descendants = resolveOrNull(font.descendantFonts, resolve);
        Object first = descendants.isArray() && !descendants.asArray().empty()
                           ? resolveOrNull(descendants.asArray().front(), resolve)
                           : Object();
        if (!first.isDict()) {
            // Without a usable descendant the fallback is 1000, not the 500 used for simple fonts.
            fixed_ = {1000, true};
            return;
        }
        readCidWidths(first, resolve, hasCidMapping);
        return;
    }
    if (font.subtype == "Type3") {
        Object matrix = resolveOrNull(font.raw.get("FontMatrix"), resolve);
        bool usable = matrix.isArray() && !matrix.asArray().empty() && matrix.asArray().front().isNumber();
        // The first matrix element turns glyph units into thousandths: 0.001 gives scale 1, and
        // 0.01 gives 10, so a width of 50 becomes 500. It must be set before /Widths is read,
        // since that branch returns.
        scale_ = usable ? matrix.asArray().front().asNumber() * 1000 : 1;
        scaleGuessed_ = !usable;
    }
    // Presence alone decides: a /Widths that turns out unreadable still keeps the standard 14
    // metrics from being tried.
    if (!font.raw.get("Widths").isNull()) {
        readWidths(font, resolve);
        return;
    }
    if (isStandard14(font.baseFont)) readStandard14(font.baseFont, encoding);  // else every width a guess
}

void FontWidths::readStandard14(const std::string& baseFont, const Encoding* encoding) {
    source_ = Source::Standard14;
    const Standard14Metrics& metrics = lookupStandard14(baseFont);
    auto metricAt = [&](std::size_t index) -> Width {
        int value = metrics.widths[index];
        // A zero metric counts as no metric and becomes a guess of 500.
        return value ? Width{static_cast<double>(value), false} : Width{500, true};
    };
    bool symbolic = baseFont == "Symbol" || baseFont == "ZapfDingbats";
    for (std::size_t code = 0; code < 256; ++code) {
        const std::string* glyph = encoding ? &(*encoding)[code] : nullptr;
        // The two symbolic fonts are indexed by code directly, whatever the encoding says. Other
        // fonts do so only where the encoding names no glyph.
        if (symbolic || !glyph || glyph->empty() || *glyph == ".notdef") {
            standard14_[code] = metricAt(code);
        } else {
            // The Latin metrics are kept by WinAnsiEncoding code.
            auto winAnsi = findCode("WinAnsiEncoding", *glyph);
            // If the encoding puts "A" at code 1, findCode gives 65 and code 1 takes the metric at
            // 65.
            standard14_[code] = winAnsi ? metricAt(static_cast<std::size_t>(*winAnsi)) : Width{500, true};
        }
    }
}

void FontWidths::readWidths(const TypedFont& font, const Resolver& resolve) {
    Object widths = resolveOrNull(font.raw.get("Widths"), resolve);
    Object firstChar = resolveOrNull(font.raw.get("FirstChar"), resolve);
    if (!firstChar.isInt() || !widths.isArray()) return;  // every width a guess
    source_ = Source::Widths;
    firstChar_ = firstChar.asInt();
    for (const Object& item : widths.asArray()) {
        Object width = resolveOrNull(item, resolve);
        // A non-number keeps its slot, so later entries stay aligned with their codes.
        widths_.push_back(width.isNumber() ? std::optional<double>(width.asNumber()) : std::nullopt);
    }
    Object descriptor = resolveOrNull(font.fontDescriptor, resolve);
    Object missing = resolveOrNull(descriptor.get("MissingWidth"), resolve);
    if (missing.isNumber()) missingWidth_ = missing.asNumber();
}

void FontWidths::readCidWidths(const Object& descendant, const Resolver& resolve, bool hasCidMapping) {
    source_ = Source::Cid;
    Object dw = resolveOrNull(descendant.get("DW"), resolve);
    // An absent /DW keeps the default of 1000 as a stated width; one of the wrong type gives the
    // same 1000 marked as a guess.
    if (!dw.isNull()) defaultWidth_ = dw.isNumber() ? Width{dw.asNumber(), false} : Width{1000, true};
    Object w = resolveOrNull(descendant.get("W"), resolve);
    if (!w.isArray()) return;
    const Array& runs = w.asArray();
    auto set = [&](std::int64_t cid, double value) {
        if (cid < 0 || cid > kMaxCid) return;
        if (cidWidths_.size() <= static_cast<std::size_t>(cid)) cidWidths_.resize(static_cast<std::size_t>(cid) + 1, kUnset);
        cidWidths_[static_cast<std::size_t>(cid)] = value;
    };
    bool malformed = false;
    std::size_t assignments = 0;
    for (std::size_t i = 0; i < runs.size() && !malformed;) {
        // Tested between runs only. Each run adds at most 65536 assignments, so the overshoot is
        // bounded.
        if (assignments > kMaxWidthAssignments) {
            malformed = true;  // the rest is not read: a guess from here on
            break;
        }
        Object first = resolveOrNull(runs[i], resolve);
        Object next = i + 1 < runs.size() ? resolveOrNull(runs[i + 1], resolve) : Object();
        if (!first.isInt() || first.asInt() < 0) {
            malformed = true;
        } else if (next.isArray()) {
            // The form "10 [500 600]" sets CID 10 to 500 and CID 11 to 600.
            std::int64_t cid = first.asInt();
            for (const Object& item : next.asArray()) {
                Object value = resolveOrNull(item, resolve);
                if (!value.isNumber()) {
                    malformed = true;
                    break;
                }
                if (cid > kMaxCid) break;
                set(cid++, value.asNumber());
                ++assignments;
            }
            i += 2;
        } else {
            Object value = i + 2 < runs.size() ? resolveOrNull(runs[i + 2], resolve) : Object();
            if (!next.isInt() || next.asInt() < 0 || !value.isNumber()) {
                malformed = true;
                break;
            }
            // The form "10 12 500" sets CIDs 10, 11 and 12 and counts 3. Clamping the end bounds
            // the loop, and a reversed range sets nothing and counts 0 instead of wrapping when
            // cast.
            std::int64_t last = std::min<std::int64_t>(next.asInt(), kMaxCid);
            for (std::int64_t cid = first.asInt(); cid <= last; ++cid) set(cid, value.asNumber());
            assignments += static_cast<std::size_t>(std::max<std::int64_t>(0, last - first.asInt() + 1));
            i += 3;
        }
    }
    // Widths read before the bad run are kept, but they and the default are all reported as
    // guesses.
    if (malformed) defaultWidth_.guessed = cidWidthsGuessed_ = true;
    bool anyWidth = false;
    for (double value : cidWidths_) anyWidth = anyWidth || !std::isnan(value);
    // /W is keyed by CID, so without a code-to-CID mapping its entries cannot be matched to codes.
    // They are dropped and the default becomes a guess.
    if (!hasCidMapping && anyWidth) {
        cidWidths_.clear();
        defaultWidth_.guessed = true;
    }
}

Width FontWidths::width(std::uint32_t code, std::uint32_t cid) const {
    switch (source_) {
        case Source::Fixed:
            return fixed_;
        case Source::Widths: {
            bool guessed = scaleGuessed_;
            std::int64_t index = static_cast<std::int64_t>(code) - firstChar_;
            // With firstChar_ 32, code 65 reads index 33. A code outside the array gets the
            // missing width, 0 unless the descriptor gives one, and that is not itself a guess.
            if (index < 0 || index >= static_cast<std::int64_t>(widths_.size())) return {missingWidth_ * scale_, guessed};
            const auto& entry = widths_[static_cast<std::size_t>(index)];
            if (!entry) return {500, true};
            return {*entry * scale_, guessed};
        }
        case Source::Standard14:
            return code < 256 ? standard14_[code] : Width{500, true};
        case Source::Cid: {
            if (cid < cidWidths_.size() && !std::isnan(cidWidths_[cid])) return {cidWidths_[cid], cidWidthsGuessed_};
            return defaultWidth_;
        }
    }
    return fixed_;
}

}  // namespace qor::pdf
