// CID CMaps of composite fonts: the codespace that splits shown strings into
// codes, and the ranges from code to CID.
#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor::pdf {

struct CidCMapLimits {
    std::size_t maxRanges = 1u << 20;  // cidrange, cidchar and notdef entries kept (memory)
    std::size_t maxCodespaceRanges = 256;  // codespace ranges tried per code when splitting (time)
};

struct CodespaceRange {
    int bytes = 1;  // 1 to 4
    std::uint32_t low = 0, high = 0;
    friend bool operator==(const CodespaceRange&, const CodespaceRange&) = default;
};

struct CidRange {
    int bytes = 1;
    std::uint32_t low = 0, high = 0, firstCid = 0;
};

struct CidCMap {
    std::string name;  // from /CMapName
    int wMode = 0;
    std::string useCMap;  // the name before `usecmap`
    std::vector<CodespaceRange> codespace;
    std::vector<CidRange> ranges;  // cidrange and cidchar blocks
    std::vector<CidRange> notdef;  // notdefrange and notdefchar blocks
    // Set by the font reader: a two-byte code no range maps is its own CID
    // (Identity-H and Identity-V, and CMaps built on them).
    bool identity = false;
};

// Parses a CID CMap. Fails with "fonts/cid-bad-hex",
// "fonts/cid-unterminated-hex" or "fonts/cid-too-many-ranges".
CidCMap parseCidCMap(std::string_view text, const CidCMapLimits& limits = {});
// The child's name and mode, the parent's usecmap, both codespaces, and the
// parent's ranges before the child's (so the child's win).
CidCMap chain(const CidCMap& parent, const CidCMap& child);
// The CID of a code of `bytes` bytes, or nothing.
std::optional<std::uint32_t> cidOf(const CidCMap& cmap, std::uint32_t code, int bytes);

// The answers of cidOf in logarithmic time: the ranges painted in order
// into disjoint intervals, for CMaps with thousands of ranges.
class CidIndex {
public:
    explicit CidIndex(const CidCMap& cmap);
    std::optional<std::uint32_t> cidOf(std::uint32_t code, int bytes) const;

private:
    struct Interval {
        std::uint32_t high;
        std::uint32_t cidAtZero;  // the CID of code 0 on the range's line (wrapping), so cid = cidAtZero + code
        bool notdef;              // every code of a notdef range gets the same CID
    };
    using Intervals = std::map<std::uint32_t, Interval>;  // by low code
    static void paint(Intervals& into, std::uint32_t low, Interval interval);
    std::array<Intervals, 4> ranges_, notdef_;  // by byte count - 1
    bool identity_ = false;
};

}  // namespace qor::pdf
