/*
 * Turns the text of a ToUnicode CMap into a map from character codes to UTF-8. parseToUnicode
 * hands each operator to a Builder, which acts on endbfchar and endbfrange, checks their hex
 * operands and stores single codes or range rules in its ToUnicodeMap. Single codes are converted
 * to UTF-8 when stored, rules when looked up. Both take their order from one counter, so that
 * lookup can let the later definition win.
 */
#include "pdf/cmap_to_unicode.h"

#include "pdf/cmap_syntax.h"
#include "pdf/font_errors.h"
#include "pdf/unicode_text.h"

namespace qor::pdf {

namespace {

// `first` with `offset` added to it as one big-endian number.
std::string addToBigEndian(std::string first, std::uint64_t offset) {
    // Goes from the last byte to the first, moving what a byte cannot hold into the one before: 00
    // FF plus 1 gives 01 00. A carry out of the first byte is dropped, so the length stays the
    // same.
    for (std::size_t i = first.size(); i-- > 0 && offset != 0;) {
        std::uint64_t sum = static_cast<unsigned char>(first[i]) + (offset & 0xFF);
        first[i] = static_cast<char>(sum & 0xFF);
        offset = (offset >> 8) + (sum >> 8);
    }
    return first;
}

class Builder {
public:
    explicit Builder(const ToUnicodeLimits& limits) : limits_(limits) {}

    void onOperator(std::string_view op, std::vector<CMapOperand>& operands) {
        if (op == "endbfchar") {
            // Operands come in pairs of code and text; a last code without a partner is ignored.
            for (std::size_t i = 0; i + 1 < operands.size(); i += 2) {
                auto source = sourceCode(operands[i]);
                if (source && operands[i + 1].kind == CMapOperand::Kind::Hex) put(*source, destination(operands[i + 1]));
            }
        } else if (op == "endbfrange") {
            for (std::size_t i = 0; i + 2 < operands.size(); i += 3) range(operands[i], operands[i + 1], operands[i + 2]);
        }
    }

    // Moves the map out, so it is called once, after the last operator.
    ToUnicodeMap result() { return std::move(map_); }

private:
    static std::string bytesOf(const CMapOperand& hex) {
        if (hex.text.size() % 2 != 0) {
            throw fonts::ParseError("hex string in ToUnicode CMap must have even nibble count", "fonts/tou-odd-hex",
                                    fw::Json::Object{{"hex", hex.text}});
        }
        return hexBytes(hex.text);
    }

    // Codes longer than four bytes cannot come out of a split string.
    static std::optional<std::uint32_t> sourceCode(const CMapOperand& operand) {
        if (operand.kind != CMapOperand::Kind::Hex) return std::nullopt;
        std::string bytes = bytesOf(operand);
        if (bytes.size() > 4) return std::nullopt;
        return bytesToCode(bytes);
    }

    static std::string destination(const CMapOperand& hex) {
        std::string bytes = bytesOf(hex);
        if (bytes.size() % 2 != 0) {
            throw fonts::ParseError("ToUnicode UTF-16BE string has odd byte length", "fonts/tou-odd-utf16",
                                    fw::Json::Object{{"hex", hex.text}});
        }
        return bytes;
    }

    void put(std::uint32_t code, std::string utf16be) {
        // size() counts single codes and rules together, hence the sum of both limits.
        if (map_.size() >= limits_.maxMappings + limits_.maxRangeRules) tooMany();
        map_.map(code, std::move(utf16be));
    }

    void range(const CMapOperand& lowOperand, const CMapOperand& highOperand, const CMapOperand& target) {
        auto low = sourceCode(lowOperand), high = sourceCode(highOperand);
        // A range with an unusable end, or one that runs backwards, is dropped without an error.
        if (!low || !high || *high < *low) return;
        if (target.kind == CMapOperand::Kind::Array) {
            // Counted in 64 bits so that the step after FFFFFFFF is seen by the check below
            // instead of wrapping to 0.
            std::uint64_t code = *low;
            for (const CMapOperand& item : target.items) {
                if (code > 0xFFFFFFFFu) break;
                if (item.kind == CMapOperand::Kind::Hex) put(static_cast<std::uint32_t>(code), destination(item));
                // An item that is not a hex string still uses up its code, which keeps the later
                // items in place.
                ++code;
            }
        } else if (target.kind == CMapOperand::Kind::Hex) {
            std::string first = destination(target);
            // 64 bits are needed: the range 0 to FFFFFFFF is 2^32 codes wide.
            std::uint64_t width = std::uint64_t{*high} - *low + 1;
            // With the default limits 00..FF (256 codes) is expanded and 0000..0100 (257) becomes
            // a rule. A short range also becomes a rule when the single codes would pass
            // maxMappings.
            if (width <= limits_.maxExpandedRange && map_.size() + width <= limits_.maxMappings) {
                for (std::uint64_t offset = 0; offset < width; ++offset) {
                    map_.map(static_cast<std::uint32_t>(*low + offset), addToBigEndian(first, offset));
                }
            } else {
                if (++rules_ > limits_.maxRangeRules) tooMany();
                map_.mapRange(*low, *high, std::move(first));
            }
        }
    }

    [[noreturn]] void tooMany() const {
        throw fonts::ParseError("ToUnicode CMap has more mappings than the reader keeps", "fonts/tou-too-many-mappings",
                                fw::Json::Object{{"limit", static_cast<std::int64_t>(limits_.maxMappings)}});
    }

    const ToUnicodeLimits& limits_;
    ToUnicodeMap map_;
    std::size_t rules_ = 0;
};

}  // namespace

void ToUnicodeMap::map(std::uint32_t code, std::string utf16be) { codes_[code] = {order_++, utf16beToUtf8(utf16be)}; }

void ToUnicodeMap::mapRange(std::uint32_t low, std::uint32_t high, std::string first) {
    rules_.push_back({low, high, order_++, std::move(first)});
}

std::optional<std::string> ToUnicodeMap::lookup(std::uint32_t code) const {
    auto found = codes_.find(code);
    std::uint64_t order = found == codes_.end() ? 0 : found->second.order;
    // A later rule over this code replaces an earlier single mapping.
    for (auto rule = rules_.rbegin(); rule != rules_.rend(); ++rule) {
        // Rules are visited newest first, so once one is older than the single mapping, the rest
        // are too. With 41 mapped first and 40..4F after it, 41 is answered by the rule; in the
        // other order, by the single mapping.
        if (found != codes_.end() && rule->order < order) break;
        if (code >= rule->low && code <= rule->high) return utf16beToUtf8(addToBigEndian(rule->first, code - rule->low));
    }
    if (found == codes_.end()) return std::nullopt;
    return found->second.text;
}

const std::string* ToUnicodeMap::stored(std::uint32_t code) const {
    // One rule anywhere turns this shortcut off, whether or not it covers the code.
    if (!rules_.empty()) return nullptr;
    auto found = codes_.find(code);
    return found == codes_.end() ? nullptr : &found->second.text;
}

ToUnicodeMap parseToUnicode(std::string_view text, const ToUnicodeLimits& limits) {
    Builder builder(limits);
    readCMapOperators(text, "tou", [&](std::string_view op, std::vector<CMapOperand>& operands) {
        builder.onOperator(op, operands);
    });
    return builder.result();
}

}  // namespace qor::pdf
