/*
 * Parses CID CMaps and looks codes up in them. readCMapOperators hands Builder each operator with
 * the operands before it, and Builder appends ranges in text order. That order carries meaning:
 * where ranges overlap the later one wins, which is why chain puts the parent's ranges first. The
 * free cidOf searches the lists from the back, while CidIndex paints the same ranges from front to
 * back into disjoint intervals. Both have to give the same answers: mapped ranges first, then
 * notdef ranges, then identity.
 */
#include "pdf/cmap_cid.h"

#include <algorithm>
#include <charconv>

#include "pdf/cmap_syntax.h"
#include "pdf/font_errors.h"

namespace qor::pdf {

namespace {

// The length is kept beside the value because <41> and <0041> are different codes with the same
// value.
struct Code {
    int bytes;
    std::uint32_t value;
};

class Builder {
public:
    explicit Builder(const CidCMapLimits& limits) : limits_(limits) {}

    void onOperator(std::string_view op, std::vector<CMapOperand>& operands) {
        if (op == "endcodespacerange") {
            // The operands hold only the block's entries, since the operator that opened the block
            // already took its count away. An incomplete entry at the end is ignored.
            for (std::size_t i = 0; i + 1 < operands.size(); i += 2) {
                auto low = code(operands[i]), high = code(operands[i + 1]);
                if (!low || !high || low->bytes != high->bytes) continue;
                CodespaceRange range{low->bytes, low->value, high->value};
                // Codespace ranges over the limit are dropped without an error, whereas add()
                // throws for CID ranges.
                if (cmap_.codespace.size() < limits_.maxCodespaceRanges) cmap_.codespace.push_back(range);
            }
        } else if (op == "endcidrange" || op == "endnotdefrange") {
            auto& into = op == "endcidrange" ? cmap_.ranges : cmap_.notdef;
            for (std::size_t i = 0; i + 2 < operands.size(); i += 3) {
                auto low = code(operands[i]), high = code(operands[i + 1]);
                auto cid = number(operands[i + 2]);
                // CidIndex::paint relies on low <= high, so reversed ranges must not get into the
                // lists.
                if (!low || !high || !cid || low->bytes != high->bytes || high->value < low->value) continue;
                add(into, {low->bytes, low->value, high->value, *cid});
            }
        } else if (op == "endcidchar" || op == "endnotdefchar") {
            auto& into = op == "endcidchar" ? cmap_.ranges : cmap_.notdef;
            for (std::size_t i = 0; i + 1 < operands.size(); i += 2) {
                auto single = code(operands[i]);
                auto cid = number(operands[i + 1]);
                if (single && cid) add(into, {single->bytes, single->value, single->value, *cid});
            }
        } else if (op == "usecmap") {
            // Only the name is recorded here; joining the two CMaps is the work of chain().
            if (!operands.empty() && operands.back().kind == CMapOperand::Kind::Name) cmap_.useCMap = operands.back().text;
        } else if (op == "def" && operands.size() >= 2) {
            // Takes the last two operands as key and value, so whatever stands before them does no
            // harm.
            const CMapOperand& key = operands[operands.size() - 2];
            const CMapOperand& value = operands.back();
            if (key.kind != CMapOperand::Kind::Name) return;
            if (key.text == "CMapName" && value.kind == CMapOperand::Kind::Name) cmap_.name = value.text;
            if (key.text == "WMode" && value.kind == CMapOperand::Kind::Number) cmap_.wMode = value.text == "1" ? 1 : 0;
        }
    }

    // Moves the CMap out, so it is to be called once, after the last operator.
    CidCMap result() { return std::move(cmap_); }

private:
    // A code: 1 to 4 bytes of hex. Longer codes are ignored, since no split
    // can give them.
    static std::optional<Code> code(const CMapOperand& operand) {
        if (operand.kind != CMapOperand::Kind::Hex) return std::nullopt;
        // Empty or odd-length hex fails the whole parse, unlike the mismatches that merely skip an
        // entry.
        if (operand.text.empty() || operand.text.size() % 2 != 0) {
            throw fonts::ParseError("a CMap code must be an even count of hex digits", "fonts/cid-bad-hex",
                                    fw::Json::Object{{"hex", operand.text}});
        }
        std::string bytes = hexBytes(operand.text);
        if (bytes.size() > 4) return std::nullopt;
        return Code{static_cast<int>(bytes.size()), bytesToCode(bytes)};
    }

    static std::optional<std::uint32_t> number(const CMapOperand& operand) {
        if (operand.kind != CMapOperand::Kind::Number) return std::nullopt;
        std::uint32_t value = 0;
        auto [end, error] = std::from_chars(operand.text.data(), operand.text.data() + operand.text.size(), value);
        // The whole text must be consumed, so "1.5" is refused, as are "-1" and values above 32
        // bits.
        if (error != std::errc() || end != operand.text.data() + operand.text.size()) return std::nullopt;
        return value;
    }

    void add(std::vector<CidRange>& into, const CidRange& range) {
        // The limit applies to mapped and notdef ranges together.
        if (cmap_.ranges.size() + cmap_.notdef.size() >= limits_.maxRanges) {
            throw fonts::ParseError("CID CMap has more ranges than the reader keeps", "fonts/cid-too-many-ranges",
                                    fw::Json::Object{{"limit", static_cast<std::int64_t>(limits_.maxRanges)}});
        }
        into.push_back(range);
    }

    // A reference: the limits must outlive the builder, as they do within parseCidCMap.
    const CidCMapLimits& limits_;
    CidCMap cmap_;
};

const CidRange* lastMatch(const std::vector<CidRange>& ranges, std::uint32_t code, int bytes) {
    for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
        if (it->bytes == bytes && code >= it->low && code <= it->high) return &*it;
    }
    return nullptr;
}

}  // namespace

CidCMap parseCidCMap(std::string_view text, const CidCMapLimits& limits) {
    Builder builder(limits);
    readCMapOperators(text, "cid", [&](std::string_view op, std::vector<CMapOperand>& operands) {
        builder.onOperator(op, operands);
    });
    return builder.result();
}

CidCMap chain(const CidCMap& parent, const CidCMap& child) {
    CidCMap out;
    out.name = child.name;
    out.wMode = child.wMode;
    // The child's own usecmap is settled by this join, so what is left to follow is the parent's.
    out.useCMap = parent.useCMap;
    out.identity = parent.identity || child.identity;
    out.codespace = parent.codespace;
    for (const CodespaceRange& range : child.codespace) {
        // Repeated ranges are left out because splitting a string tries the codespace ranges for
        // each code.
        if (std::find(out.codespace.begin(), out.codespace.end(), range) == out.codespace.end()) out.codespace.push_back(range);
    }
    out.ranges = parent.ranges;
    out.ranges.insert(out.ranges.end(), child.ranges.begin(), child.ranges.end());
    out.notdef = parent.notdef;
    out.notdef.insert(out.notdef.end(), child.notdef.begin(), child.notdef.end());
    return out;
}

std::optional<std::uint32_t> cidOf(const CidCMap& cmap, std::uint32_t code, int bytes) {
    // With low 0x20 and firstCid 1, code 0x41 gives 1 + 33 = 34. A notdef range gives firstCid for
    // each of its codes instead.
    if (const CidRange* range = lastMatch(cmap.ranges, code, bytes)) return range->firstCid + (code - range->low);
    if (const CidRange* range = lastMatch(cmap.notdef, code, bytes)) return range->firstCid;
    if (cmap.identity && bytes == 2) return code;
    return std::nullopt;
}

CidIndex::CidIndex(const CidCMap& cmap) : identity_(cmap.identity) {
    for (const CidRange& range : cmap.ranges) {
        // The subtraction may wrap, and the addition in cidOf wraps back: low 0x100 with firstCid
        // 5 stores 0xFFFFFF05, and adding code 0x102 gives 7.
        paint(ranges_[static_cast<std::size_t>(range.bytes - 1)], range.low, {range.high, range.firstCid - range.low, false});
    }
    for (const CidRange& range : cmap.notdef) {
        paint(notdef_[static_cast<std::size_t>(range.bytes - 1)], range.low, {range.high, range.firstCid, true});
    }
}

// Puts [low, interval.high] over whatever lies there, trimming or removing
// the intervals it covers; each interval is removed at most once, so
// painting n ranges costs O(n log n).
void CidIndex::paint(Intervals& into, std::uint32_t low, Interval interval) {
    std::uint32_t high = interval.high;
    // Intervals in the map never overlap, so only the one just before `low` can reach in from the
    // left. Painting [20, 30] over [10, 50] leaves [10, 19] and [31, 50]. The pieces keep their
    // cidAtZero unchanged, as it is counted from code 0 and not from the start of the interval.
    auto it = into.lower_bound(low);
    if (it != into.begin()) {
        auto before = std::prev(it);
        if (before->second.high >= low) {  // overlaps from the left: keep its left part, and its right part past us
            Interval left = before->second;
            before->second.high = low - 1;
            if (left.high > high) into.emplace(high + 1, Interval{left.high, left.cidAtZero, left.notdef});
        }
    }
    while (it != into.end() && it->first <= high) {
        if (it->second.high > high) {  // overlaps from the right: keep its right part
            Interval right = it->second;
            into.erase(it);
            // The start is the map's key, so a trimmed right part must be erased and inserted
            // again: [25, 40] under [20, 30] becomes [31, 40]. high + 1 cannot overflow, because
            // this interval ends above `high`.
            into.emplace(high + 1, right);
            break;
        }
        it = into.erase(it);
    }
    into[low] = interval;
}

std::optional<std::uint32_t> CidIndex::cidOf(std::uint32_t code, int bytes) const {
    if (bytes < 1 || bytes > 4) return std::nullopt;
    auto find = [&](const Intervals& intervals) -> const std::pair<const std::uint32_t, Interval>* {
        // upper_bound finds the first interval that starts after the code; as they are disjoint,
        // only the one before it can hold the code.
        auto it = intervals.upper_bound(code);
        if (it == intervals.begin()) return nullptr;
        --it;
        return code <= it->second.high ? &*it : nullptr;
    };
    auto index = static_cast<std::size_t>(bytes - 1);
    if (const auto* found = find(ranges_[index])) return found->second.cidAtZero + code;
    if (const auto* found = find(notdef_[index])) return found->second.cidAtZero;
    if (identity_ && bytes == 2) return code;
    return std::nullopt;
}

}  // namespace qor::pdf
