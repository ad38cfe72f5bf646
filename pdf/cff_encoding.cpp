/*
 * Works out the glyph name for each character code of a CFF font. openTypeCffEncoding finds the
 * "CFF " table and passes it to cffEncoding, where CffFont reads the name, Top DICT and string
 * INDEXes in file order, because each one starts where the last ended. The Top DICT leads to the
 * charset, which gives glyphs their SIDs, and to the encoding, which gives codes their glyphs;
 * name() turns a SID into text. A read past the end yields 0 and sets a flag that stays set, so
 * encoding() checks it after groups of reads instead of after each one.
 */
#include "pdf/cff_encoding.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace qor::pdf {

// Newline-separated names in SID order; standardStrings() splits them.
extern const unsigned char kCffStandardStrings[];
extern const std::size_t kCffStandardStringsSize;

namespace {

// Bounds-checked reads: any read past the end marks the whole parse failed.
class Bytes {
public:
    explicit Bytes(std::span<const std::uint8_t> data) : data_(data) {}
    std::size_t size() const { return data_.size(); }
    // Reads `count` bytes, high byte first: 01 02 gives 258. The bounds test subtracts from the
    // size after checking pos, so a huge pos cannot wrap a sum around and pass.
    std::uint32_t at(std::size_t pos, int count) {
        if (pos > data_.size() || static_cast<std::size_t>(count) > data_.size() - pos) {
            failed = true;
            return 0;
        }
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i) value = value << 8 | data_[pos + static_cast<std::size_t>(i)];
        return value;
    }
    std::span<const std::uint8_t> slice(std::size_t from, std::size_t to) {
        if (from > to || to > data_.size()) {
            failed = true;
            return {};
        }
        return data_.subspan(from, to - from);
    }
    bool failed = false;

private:
    std::span<const std::uint8_t> data_;
};

// An INDEX: its entries' bounds and the offset just past it.
struct Index {
    // Begin and end of each entry, as positions in the whole font data.
    std::vector<std::pair<std::size_t, std::size_t>> entries;
    std::size_t end = 0;
};

Index readIndex(Bytes& bytes, std::size_t pos) {
    Index index;
    std::uint32_t count = bytes.at(pos, 2);
    // An empty INDEX is its two count bytes alone, with no offset size after them. A failed read
    // also lands here, with the flag set for the caller to see.
    if (count == 0) {
        index.end = pos + 2;
        return index;
    }
    int offSize = static_cast<int>(bytes.at(pos + 2, 1));
    if (offSize < 1 || offSize > 4) {
        bytes.failed = true;
        return index;
    }
    std::size_t offsets = pos + 3;
    // Offsets in an INDEX count from the byte before the data, hence the -1. With pos 4, count 2
    // and offSize 1, the three offsets sit at 7 to 9 and dataStart is 9, so offset 1 means byte
    // 10.
    std::size_t dataStart = offsets + (count + 1) * static_cast<std::size_t>(offSize) - 1;
    std::size_t previous = bytes.at(offsets, offSize);
    for (std::uint32_t i = 1; i <= count && !bytes.failed; ++i) {
        std::size_t next = bytes.at(offsets + i * static_cast<std::size_t>(offSize), offSize);
        // Offsets may not go backwards or leave the data. The bad entry is still stored, so
        // callers have to check `failed` before they use the bounds.
        if (next < previous || dataStart + next > bytes.size()) bytes.failed = true;
        index.entries.emplace_back(dataStart + previous, dataStart + next);
        previous = next;
    }
    index.end = dataStart + previous;
    return index;
}

struct TopDict {
    // The defaults stand for operators that are absent: charset 0 is ISOAdobe, encoding 0 is the
    // Standard encoding, and -1 marks missing glyph data, on which encoding() gives up.
    std::int64_t charset = 0, encoding = 0, charStrings = -1;
    bool cidKeyed = false;
};

// The operators of a Top DICT that name the charset, encoding and glyphs.
TopDict readTopDict(std::span<const std::uint8_t> dict) {
    TopDict top;
    std::vector<std::int64_t> operands;
    // Operands come before their operator, so numbers pile up until an operator takes the last one
    // and clears the list.
    for (std::size_t i = 0; i < dict.size();) {
        std::uint8_t b0 = dict[i];
        auto need = [&](std::size_t n) { return i + n <= dict.size(); };
        if (b0 >= 32 && b0 <= 246) {
            // One-byte integers run from -107 (byte 32) to 107 (byte 246).
            operands.push_back(b0 - 139);
            i += 1;
        } else if (b0 >= 247 && b0 <= 254 && need(2)) {
            std::int64_t magnitude = (b0 & 3) * 256 + dict[i + 1] + 108;
            operands.push_back(b0 <= 250 ? magnitude : -magnitude);
            i += 2;
        } else if (b0 == 28 && need(3)) {
            // The cast to 16 bits restores the sign: FF FE gives -2.
            operands.push_back(static_cast<std::int16_t>(dict[i + 1] << 8 | dict[i + 2]));
            i += 3;
        } else if (b0 == 29 && need(5)) {
            operands.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(dict[i + 1]) << 24 | dict[i + 2] << 16 |
                                                         dict[i + 3] << 8 | dict[i + 4]));
            i += 5;
        } else if (b0 == 30) {  // a real: nibbles up to an 0xF; its value is never needed here
            ++i;
            while (i < dict.size() && (dict[i] & 0x0F) != 0x0F && (dict[i] >> 4) != 0x0F) ++i;
            ++i;
            operands.push_back(0);
        } else if (b0 <= 21) {
            // Operators of two bytes start with 12 and are numbered from 1200, so 12 30 becomes
            // 1230 and cannot clash with a one-byte operator. A 12 as the last byte moves i past
            // the end, which ends the loop.
            int op = b0 == 12 && need(2) ? 1200 + dict[i + 1] : b0;
            i += b0 == 12 ? 2 : 1;
            std::int64_t last = operands.empty() ? 0 : operands.back();
            if (op == 15) top.charset = last;
            else if (op == 16) top.encoding = last;
            else if (op == 17) top.charStrings = last;
            else if (op == 1230) top.cidKeyed = true;  // ROS
            operands.clear();
        } else {
            break;  // a reserved byte: the rest cannot be trusted
        }
    }
    return top;
}

const std::vector<std::string_view>& standardStrings() {
    // Split once, on first use. The views point into the static table, so they stay valid, and a
    // final newline adds no empty entry.
    static const std::vector<std::string_view> strings = [] {
        std::vector<std::string_view> list;
        std::string_view text(reinterpret_cast<const char*>(kCffStandardStrings), kCffStandardStringsSize);
        while (!text.empty()) {
            std::size_t end = text.find('\n');
            list.push_back(text.substr(0, end));
            text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        }
        return list;
    }();
    return strings;
}

class CffFont {
public:
    explicit CffFont(std::span<const std::uint8_t> data) : bytes_(data) {}

    std::optional<Encoding> encoding() {
        // Byte 2 holds the header's length, and the first INDEX follows the header.
        std::size_t headerSize = bytes_.at(2, 1);
        Index names = readIndex(bytes_, headerSize);
        Index topDicts = readIndex(bytes_, names.end);
        strings_ = readIndex(bytes_, topDicts.end);
        if (bytes_.failed || topDicts.entries.empty()) return std::nullopt;
        // Only the first font's Top DICT is used.
        auto [from, to] = topDicts.entries.front();
        TopDict top = readTopDict(bytes_.slice(from, to));
        if (bytes_.failed || top.cidKeyed || top.charStrings < 0) return std::nullopt;
        if (top.encoding == 0) return lookupEncoding("StandardEncoding");
        if (top.encoding == 1) return std::nullopt;  // the predefined Expert encoding is not kept
        // The number of glyphs is the number of glyph programs; it tells charset() where to stop,
        // since the charset table itself stores no total.
        std::size_t glyphs = readIndex(bytes_, static_cast<std::size_t>(top.charStrings)).entries.size();
        std::vector<std::uint32_t> sids = charset(top.charset, glyphs);
        Encoding encoding = codes(static_cast<std::size_t>(top.encoding), sids);
        if (bytes_.failed) return std::nullopt;
        return encoding;
    }

private:
    // The SID of each glyph (glyph 0 is .notdef).
    std::vector<std::uint32_t> charset(std::int64_t offset, std::size_t glyphs) {
        std::vector<std::uint32_t> sids{0};
        if (offset == 0) {  // ISOAdobe: glyph i has SID i
            for (std::uint32_t sid = 1; sid < glyphs && sid <= 228; ++sid) sids.push_back(sid);
            return sids;
        }
        // With glyph 0 alone in the list, assign() leaves the codes of other glyphs without a
        // name.
        if (offset < 3) return sids;  // Expert charsets: names unknown
        std::size_t pos = static_cast<std::size_t>(offset);
        std::uint32_t format = bytes_.at(pos++, 1);
        // Each pass adds at least one SID or leaves the loop, so it ends even on damaged data.
        while (sids.size() < glyphs && !bytes_.failed) {
            if (format == 0) {
                sids.push_back(bytes_.at(pos, 2));
                pos += 2;
                continue;
            }
            if (format != 1 && format != 2) break;
            std::uint32_t first = bytes_.at(pos, 2);
            // `left` counts the glyphs after the first: first 34 and left 2 give SIDs 34, 35 and
            // 36. Format 2 differs from format 1 only in storing it in two bytes. The last range
            // is cut off at the glyph count.
            std::uint32_t left = bytes_.at(pos + 2, format == 1 ? 1 : 2);
            pos += format == 1 ? 3 : 4;
            for (std::uint32_t k = 0; k <= left && sids.size() < glyphs; ++k) sids.push_back(first + k);
        }
        return sids;
    }

    Encoding codes(std::size_t pos, const std::vector<std::uint32_t>& sids) {
        Encoding encoding;
        std::uint32_t format = bytes_.at(pos++, 1);
        auto assign = [&](std::uint32_t code, std::uint32_t glyph) {
            // Codes above 255 and glyphs the charset does not cover are ignored; when a code comes
            // twice, the later one wins.
            if (code < 256 && glyph < sids.size()) encoding[code] = std::string(name(sids[glyph]));
        };
        if ((format & 0x7F) == 0) {
            std::uint32_t count = bytes_.at(pos++, 1);
            // The codes are listed by glyph from glyph 1 on, as .notdef needs no code.
            for (std::uint32_t i = 0; i < count && !bytes_.failed; ++i) assign(bytes_.at(pos++, 1), i + 1);
        } else if ((format & 0x7F) == 1) {
            std::uint32_t ranges = bytes_.at(pos++, 1);
            // The glyph number runs on across ranges: (65, left 2) and (97, left 0) give codes 65
            // to 67 to glyphs 1 to 3, and code 97 to glyph 4.
            std::uint32_t glyph = 1;
            for (std::uint32_t i = 0; i < ranges && !bytes_.failed; ++i, pos += 2) {
                std::uint32_t first = bytes_.at(pos, 1), left = bytes_.at(pos + 1, 1);
                for (std::uint32_t k = 0; k <= left; ++k) assign(first + k, glyph++);
            }
        } else {
            bytes_.failed = true;
        }
        // The top bit of the format byte announces supplements, which follow directly after the
        // table just read, so pos has to stand at its end here. Each one is a code byte and a
        // two-byte SID, and replaces a name already set for that code.
        if (format & 0x80) {  // supplements: more codes for glyphs already named
            std::uint32_t count = bytes_.at(pos++, 1);
            for (std::uint32_t i = 0; i < count && !bytes_.failed; ++i, pos += 3) {
                std::uint32_t code = bytes_.at(pos, 1);
                if (code < 256) encoding[code] = std::string(name(bytes_.at(pos + 1, 2)));
            }
        }
        // Clearing .notdef makes such a code look the same as one the font does not encode.
        for (std::string& glyph : encoding) {
            if (glyph == ".notdef") glyph.clear();
        }
        return encoding;
    }

    std::string_view name(std::uint32_t sid) {
        const auto& standard = standardStrings();
        if (sid < standard.size()) return standard[sid];
        // SIDs past the standard names count into the font's own strings: the first such SID is
        // entry 0. An unknown SID gives an empty name.
        std::size_t index = sid - standard.size();
        if (index >= strings_.entries.size()) return {};
        auto [from, to] = strings_.entries[index];
        auto text = bytes_.slice(from, to);
        return {reinterpret_cast<const char*>(text.data()), text.size()};
    }

    Bytes bytes_;
    Index strings_;
};

}  // namespace

std::optional<Encoding> cffEncoding(std::span<const std::uint8_t> cff) {
    if (cff.size() < 4) return std::nullopt;
    return CffFont(cff).encoding();
}

std::optional<Encoding> openTypeCffEncoding(std::span<const std::uint8_t> font) {
    Bytes bytes(font);
    std::uint32_t tables = bytes.at(4, 2);
    for (std::uint32_t i = 0; i < tables && !bytes.failed; ++i) {
        // The table records start at byte 12 and take 16 bytes each, so record 2 is at 44. The tag
        // comes first, the offset at +8 and the length at +12.
        std::size_t record = 12 + 16 * static_cast<std::size_t>(i);
        if (bytes.at(record, 4) != 0x43464620) continue;  // "CFF "
        std::size_t offset = bytes.at(record + 8, 4), length = bytes.at(record + 12, 4);
        // Comparing against what is left after `offset` avoids adding two sizes read from the
        // file.
        if (offset > font.size() || length > font.size() - offset) return std::nullopt;
        return cffEncoding(font.subspan(offset, length));
    }
    return std::nullopt;
}

}  // namespace qor::pdf
