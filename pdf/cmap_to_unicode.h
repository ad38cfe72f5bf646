// ToUnicode CMaps: character code to Unicode text, from bfchar and bfrange
// blocks. Wide ranges are kept as rules and answered on lookup, so a range
// over 2^32 codes costs no more than a short one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qor::pdf {

struct ToUnicodeLimits {
    std::size_t maxMappings = 1u << 18;      // codes stored one by one (memory)
    std::uint32_t maxExpandedRange = 256;    // a wider bfrange is kept as a rule, never expanded (time, memory)
    std::size_t maxRangeRules = 512;         // rules looked through on each lookup (time per code)
};

class ToUnicodeMap {
public:
    // The UTF-8 text of a code; nothing when unmapped. A mapping may give an
    // empty text.
    std::optional<std::string> lookup(std::uint32_t code) const;
    // The text stored for a code when no range rule can override it, else
    // nullptr (ask `lookup`).
    const std::string* stored(std::uint32_t code) const;
    // Codes stored one by one plus range rules.
    std::size_t size() const noexcept { return codes_.size() + rules_.size(); }

    void map(std::uint32_t code, std::string utf16be);
    // Maps low..high to `first` with its last byte counting up (carrying
    // into the bytes before it).
    void mapRange(std::uint32_t low, std::uint32_t high, std::string first);

private:
    struct Mapping {
        std::uint64_t order;
        std::string text;  // UTF-8
    };
    struct Rule {
        std::uint32_t low, high;
        std::uint64_t order;
        std::string first;
    };
    std::unordered_map<std::uint32_t, Mapping> codes_;
    std::vector<Rule> rules_;
    std::uint64_t order_ = 0;
};

// Parses a ToUnicode CMap. Fails with "fonts/tou-odd-hex",
// "fonts/tou-odd-utf16", "fonts/tou-unterminated-hex" or
// "fonts/tou-too-many-mappings".
ToUnicodeMap parseToUnicode(std::string_view text, const ToUnicodeLimits& limits = {});

}  // namespace qor::pdf
