// Brotli stream decoding (RFC 7932 sections 4 to 10): the stream header,
// meta-block headers with their block types and context maps, and the
// commands that insert literals and copy earlier bytes or dictionary words.
// The whole output stays in memory, so the window is the output itself.
#include <algorithm>
#include <array>

#include "fw/brotli_internal.h"

namespace qor::fw {

using namespace brotli_detail;

namespace {

constexpr unsigned kLiteralAlphabet = 256;
constexpr unsigned kCommandAlphabet = 704;
constexpr unsigned kBlockCountAlphabet = 26;
constexpr unsigned kLiteralContexts = 64;
constexpr unsigned kDistanceContexts = 4;
constexpr unsigned kMaxBlockTypes = 256;

// A code stands for base plus `extra` bits read after it: kInsertLength[10] = {18, 3} covers
// lengths 18 to 25.
struct Range {
    std::uint32_t base;
    std::uint8_t extra;
};

// Insert lengths, copy lengths and block counts: base value and extra bits.
constexpr Range kInsertLength[24] = {
    {0, 0},    {1, 0},    {2, 0},    {3, 0},    {4, 0},    {5, 0},    {6, 1},     {8, 1},
    {10, 2},   {14, 2},   {18, 3},   {26, 3},   {34, 4},   {50, 4},   {66, 5},    {98, 5},
    {130, 6},  {194, 7},  {322, 8},  {578, 9},  {1090, 10}, {2114, 12}, {6210, 14}, {22594, 24}};
constexpr Range kCopyLength[24] = {
    {2, 0},    {3, 0},    {4, 0},    {5, 0},    {6, 0},    {7, 0},    {8, 0},     {9, 0},
    {10, 1},   {12, 1},   {14, 2},   {18, 2},   {22, 3},   {30, 3},   {38, 4},    {54, 4},
    {70, 5},   {102, 5},  {134, 6},  {198, 7},  {326, 8},  {582, 9},  {1094, 10}, {2118, 24}};
constexpr Range kBlockCount[kBlockCountAlphabet] = {
    {1, 2},     {5, 2},     {9, 2},     {13, 2},    {17, 3},    {25, 3},    {33, 3},     {41, 3},    {49, 4},
    {65, 4},    {81, 4},    {97, 4},    {113, 5},   {145, 5},   {177, 5},   {209, 5},    {241, 6},   {305, 6},
    {369, 7},   {497, 8},   {753, 9},   {1265, 10}, {2289, 11}, {4337, 12}, {8433, 13},  {16625, 24}};

// Context lookup tables of the UTF8 and Signed literal context modes.
constexpr std::array<std::uint8_t, 256> kLut0 = [] {
    std::array<std::uint8_t, 256> t{};
    t['\t'] = t['\n'] = t['\r'] = 4;
    constexpr std::uint8_t printable[96] = {
        8,  12, 16, 12, 12, 20, 12, 16, 24, 28, 12, 12, 32, 12, 36, 12, 44, 44, 44, 44, 44, 44, 44, 44,
        44, 44, 32, 32, 24, 40, 28, 12, 12, 48, 52, 52, 52, 48, 52, 52, 52, 48, 52, 52, 52, 52, 52, 48,
        52, 52, 52, 52, 52, 48, 52, 52, 52, 52, 52, 24, 12, 28, 12, 12, 12, 56, 60, 60, 60, 56, 60, 60,
        60, 56, 60, 60, 60, 60, 60, 56, 60, 60, 60, 60, 60, 56, 60, 60, 60, 60, 60, 24, 12, 28, 12, 0};
    for (int i = 0; i < 96; ++i) t[32 + i] = printable[i];
    for (int i = 128; i < 256; ++i) t[i] = static_cast<std::uint8_t>((i >= 192 ? 2 : 0) + (i & 1));
    return t;
}();
constexpr std::array<std::uint8_t, 256> kLut1 = [] {
    std::array<std::uint8_t, 256> t{};
    constexpr std::uint8_t printable[96] = {
        0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1,
        1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1,
        1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 1, 1, 1, 1, 0};
    for (int i = 0; i < 96; ++i) t[32 + i] = printable[i];
    for (int i = 224; i < 256; ++i) t[i] = 2;
    return t;
}();
constexpr std::array<std::uint8_t, 256> kLut2 = [] {
    std::array<std::uint8_t, 256> t{};
    for (int i = 1; i < 256; ++i) t[i] = static_cast<std::uint8_t>(i < 16 ? 1 : i < 64 ? 2 : i < 128 ? 3 : i < 192 ? 4 : i < 240 ? 5 : 6);
    t[255] = 7;
    return t;
}();

enum ContextMode { Lsb6 = 0, Msb6 = 1, Utf8 = 2, Signed = 3 };

// Every mode yields 0 to 63, so the result fits the kLiteralContexts entries that each block type
// has in the literal map. p1 is the last byte written and p2 the one before it.
unsigned literalContext(unsigned mode, std::uint8_t p1, std::uint8_t p2) noexcept {
    switch (mode) {
    case Lsb6: return p1 & 0x3f;
    case Msb6: return p1 >> 2;
    case Utf8: return kLut0[p1] | kLut1[p2];
    // Three bits from each byte, those of p1 on top: p1 = 20 and p2 = 200 give 2 << 3 | 5 = 21.
    default: return static_cast<unsigned>(kLut2[p1] << 3) | kLut2[p2];
    }
}

// NBLTYPES, NTREES: 1..256 in a variable-length code.
unsigned readCount256(BitReader& in) {
    if (in.bits(1) == 0) return 1;
    const unsigned n = in.bits(3);
    if (n == 0) return 2;
    // n = 1 starts at 3 and n = 7 ends at 128 + 127 + 1 = 256; n = 3 with extra bits 5 gives 14.
    return (1u << n) + in.bits(n) + 1;
}

std::uint32_t readRange(BitReader& in, const Range& r) { return r.base + in.bits(r.extra); }

// One category of blocks (literals, commands or distances): its block types
// and the count left in the current block.
struct BlockSwitch {
    unsigned types = 1;
    unsigned current = 0, previous = 1;
    std::uint32_t left = 0;
    PrefixCode typeCode, countCode;

    void read(BitReader& in) {
        types = readCount256(in);
        current = 0;
        previous = 1;
        // A single type has no codes or counts in the stream; next then returns at once and
        // current remains 0.
        if (types < 2) return;
        // Two symbols more than there are types: 0 means the previous type, 1 the one after the
        // current, and from 2 on code - 2 names a type directly.
        typeCode.read(in, types + 2);
        countCode.read(in, kBlockCountAlphabet);
        left = readRange(in, kBlockCount[countCode.decode(in)]);
    }

    // Counts one element of the category, switching blocks when one ends.
    void next(BitReader& in) {
        if (types < 2) return;
        if (left == 0) {
            const unsigned code = typeCode.decode(in);
            unsigned type = code == 0 ? previous : code == 1 ? current + 1 : code - 2;
            // Wraps the step to the following type: with 3 types, code 1 after type 2 gives 3,
            // which becomes 0.
            if (type >= types) type -= types;
            if (type >= types) corrupt("block type out of range");
            previous = current;
            current = type;
            left = readRange(in, kBlockCount[countCode.decode(in)]);
        }
        // left is at least 1 here, since the smallest block count is 1, so it does not wrap below
        // zero.
        --left;
    }
};

std::vector<std::uint8_t> readContextMap(BitReader& in, std::size_t size, unsigned trees) {
    std::vector<std::uint8_t> map(size, 0);
    if (trees < 2) return map;
    const unsigned rleMax = in.bits(1) ? in.bits(4) + 1 : 0;
    PrefixCode code;
    code.read(in, trees + rleMax);
    for (std::size_t i = 0; i < size;) {
        // Symbol 0 is one zero, 1 to rleMax are runs of zeros, and higher ones are tree numbers
        // plus rleMax. With rleMax = 2, symbol 2 and extra bits 3 skip 7 entries, which are zero
        // already, and symbol 5 stores 3.
        const unsigned sym = code.decode(in);
        if (sym == 0) {
            ++i;
        } else if (sym <= rleMax) {
            const std::size_t run = (std::size_t{1} << sym) + in.bits(sym);
            if (run > size - i) corrupt("context map run past its end");
            i += run;
        } else {
            map[i++] = static_cast<std::uint8_t>(sym - rleMax);
        }
    }
    if (in.bits(1)) {  // inverse move-to-front
        std::array<std::uint8_t, 256> mtf;
        for (unsigned i = 0; i < 256; ++i) mtf[i] = static_cast<std::uint8_t>(i);
        // Each value is a place in a list whose used entry then moves to the front: places 2, 0, 1
        // read as 2, 2, 0. Places below trees only reorder the first trees entries, so the results
        // stay valid as tree numbers.
        for (std::uint8_t& v : map) {
            const std::uint8_t value = mtf[v];
            std::copy_backward(mtf.begin(), mtf.begin() + v, mtf.begin() + v + 1);
            mtf[0] = value;
            v = value;
        }
    }
    return map;
}

// Holds what outlives a meta-block: the reader, the output, the window size and the last four
// distances. Block types, context maps and prefix codes are read anew for each compressed
// meta-block.
class Decoder {
public:
    Decoder(std::span<const std::uint8_t> in, const BrotliOptions& opts) : in_(in), opts_(opts) {}

    std::vector<std::uint8_t> run() {
        readWindow();
        for (bool last = false; !last;) last = metaBlock();
        in_.alignToByte();
        if (in_.remainingBytes() != 0) corrupt("data after the end of the stream");
        // Moves the output away, so a Decoder is good for one run.
        return std::move(out_);
    }

private:
    // The size takes one, four or seven bits: 16 alone, then 18 to 24, then 17 or 10 to 15. The
    // window is 16 bytes short of the power of two, so 16 bits give 65520.
    void readWindow() {
        if (in_.bits(1) == 0) {
            windowBits_ = 16;
        } else if (const unsigned n = in_.bits(3); n != 0) {
            windowBits_ = 17 + n;
        } else if (const unsigned m = in_.bits(3); m == 1) {
            corrupt("invalid window size");
        } else {
            windowBits_ = m == 0 ? 17 : 8 + m;
        }
        window_ = (std::size_t{1} << windowBits_) - 16;
    }

    // Returns true after the last meta-block.
    bool metaBlock() {
        const bool last = in_.bits(1);
        if (last && in_.bits(1)) return true;  // ISLASTEMPTY
        const unsigned nibbles = in_.bits(2);
        if (nibbles == 3) {
            if (in_.bits(1)) corrupt("reserved bit set");
            skipMetadata();
            return last;
        }
        std::size_t length = 0;
        // Four to six nibbles, lowest first, hold the length less one: 0x00FF means 256 bytes. A
        // fifth or sixth nibble must be needed, so a zero at the top is refused.
        for (unsigned i = 0; i < nibbles + 4; ++i) {
            const unsigned nibble = in_.bits(4);
            if (i == nibbles + 3 && i > 3 && nibble == 0) corrupt("meta-block length with a zero top nibble");
            length |= std::size_t{nibble} << (4 * i);
        }
        ++length;
        // Comes before reserve, so a length over the limit fails before memory is taken for it.
        // The subtraction does not wrap, as earlier meta-blocks passed the same test before their
        // bytes were added.
        if (length > opts_.maxOutput - out_.size())
            fail(CompressErrc::MaxOut, "output exceeds " + std::to_string(opts_.maxOutput) + " bytes");
        out_.reserve(out_.size() + length);
        if (!last && in_.bits(1)) {  // ISUNCOMPRESSED
            in_.alignToByte();
            in_.copyBytes(length, out_);
            return false;
        }
        compressedMetaBlock(out_.size() + length);
        return last;
    }

    void skipMetadata() {
        const unsigned bytes = in_.bits(2);
        std::size_t length = 0;
        for (unsigned i = 0; i < bytes; ++i) {
            const unsigned b = in_.bits(8);
            if (i + 1 == bytes && i > 0 && b == 0) corrupt("metadata length with a zero top byte");
            length |= std::size_t{b} << (8 * i);
        }
        // Without length bytes there is nothing to skip; otherwise the stored value is one less
        // than the length.
        if (bytes > 0) ++length;
        in_.alignToByte();
        std::vector<std::uint8_t> ignored;
        // Copied aside just to move the reader on; metadata does not join out_, so no later
        // distance can reach it.
        in_.copyBytes(length, ignored);
    }

    void compressedMetaBlock(std::size_t end) {
        // The reads from here to the loop keep the stream's order, and earlier ones size later
        // ones: the block types fix the map sizes and the tree counts the number of codes. end is
        // the output size at which the meta-block is complete.
        BlockSwitch literals, commands, distances;
        literals.read(in_);
        commands.read(in_);
        distances.read(in_);
        const unsigned postfix = in_.bits(2);
        const unsigned direct = in_.bits(4) << postfix;
        std::vector<std::uint8_t> modes(literals.types);
        for (std::uint8_t& m : modes) m = static_cast<std::uint8_t>(in_.bits(2));
        const unsigned literalTrees = readCount256(in_);
        const auto literalMap = readContextMap(in_, std::size_t{kLiteralContexts} * literals.types, literalTrees);
        const unsigned distanceTrees = readCount256(in_);
        const auto distanceMap = readContextMap(in_, std::size_t{kDistanceContexts} * distances.types, distanceTrees);

        std::vector<PrefixCode> literalCodes(literalTrees), commandCodes(commands.types), distanceCodes(distanceTrees);
        for (PrefixCode& c : literalCodes) c.read(in_, kLiteralAlphabet);
        for (PrefixCode& c : commandCodes) c.read(in_, kCommandAlphabet);
        // 16 codes for recent distances, the direct ones, then 48 for each postfix value: postfix
        // 2 with direct 12 gives 16 + 12 + 192 = 220.
        const unsigned distanceAlphabet = 16 + direct + (48u << postfix);
        for (PrefixCode& c : distanceCodes) c.read(in_, distanceAlphabet);

        while (out_.size() < end) {
            commands.next(in_);
            const unsigned cmd = commandCodes[commands.current].decode(in_);
            const unsigned cell = cmd >> 6;
            // Cells of 64 codes: insert and copy code ranges, and whether the
            // distance is the last one (cells 0 and 1).
            static constexpr std::uint8_t kInsertBase[11] = {0, 0, 0, 0, 8, 8, 0, 16, 8, 16, 16};
            static constexpr std::uint8_t kCopyBase[11] = {0, 8, 0, 8, 0, 8, 16, 0, 16, 8, 16};
            // cmd = 200 is cell 3: insert code 0 + 1 and copy code 8 + 0, so one literal and a
            // copy of 10 or 11 bytes.
            const unsigned insertCode = kInsertBase[cell] + ((cmd >> 3) & 7);
            const unsigned copyCode = kCopyBase[cell] + (cmd & 7);
            const bool lastDistance = cell < 2;
            const std::size_t insert = readRange(in_, kInsertLength[insertCode]);
            const std::size_t copy = readRange(in_, kCopyLength[copyCode]);

            if (insert > end - out_.size()) corrupt("literals run past the meta-block");
            for (std::size_t i = 0; i < insert; ++i) {
                literals.next(in_);
                const unsigned context = literalContext(modes[literals.current], p(1), p(2));
                const auto tree = literalMap[literals.current * kLiteralContexts + context];
                out_.push_back(static_cast<std::uint8_t>(literalCodes[tree].decode(in_)));
            }
            if (out_.size() == end) break;  // the last command's copy is ignored

            std::uint64_t distance;
            bool remember = true;
            if (lastDistance) {
                distance = recent_[0];
                remember = false;
            } else {
                distances.next(in_);
                // Copies are at least 2 long: lengths 2, 3 and 4 have contexts 0, 1 and 2, and
                // longer ones share 3.
                const unsigned context = copy > 4 ? 3 : static_cast<unsigned>(copy - 2);
                const auto tree = distanceMap[distances.current * kDistanceContexts + context];
                const unsigned code = distanceCodes[tree].decode(in_);
                remember = code != 0;
                distance = decodeDistance(code, postfix, direct);
            }
            // A distance beyond the window or the bytes written so far names a dictionary word:
            // with 1000 bytes out and a larger window, 1005 gives word id 4. Such a distance does
            // not enter recent_.
            const std::size_t reach = std::min(window_, out_.size());
            if (distance > reach) {
                dictionaryWord(distance - reach - 1, copy, end);
                continue;
            }
            if (copy > end - out_.size()) corrupt("copy runs past the meta-block");
            if (remember) {
                std::copy_backward(recent_.begin(), recent_.end() - 1, recent_.end());
                recent_[0] = distance;
            }
            // Byte by byte: a copy may overlap the bytes it produces.
            const std::size_t at = out_.size(), from = at - static_cast<std::size_t>(distance);
            out_.resize(at + copy);
            std::uint8_t* bytes = out_.data();
            for (std::size_t i = 0; i < copy; ++i) bytes[at + i] = bytes[from + i];
        }
    }

    std::uint64_t decodeDistance(unsigned code, unsigned postfix, unsigned direct) {
        if (code < 16) {
            // Codes 0..15 reuse the last four distances, some shifted by 1..3.
            static constexpr std::uint8_t kSlot[16] = {0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1};
            static constexpr std::int8_t kDelta[16] = {0, 0, 0, 0, -1, 1, -2, 2, -3, 3, -1, 1, -2, 2, -3, 3};
            // With a last distance of 4, code 4 gives 3 and code 8 gives 1. A small distance can
            // drop to zero or below, so the sum is signed.
            const std::int64_t d = static_cast<std::int64_t>(recent_[kSlot[code]]) + kDelta[code];
            if (d <= 0) corrupt("distance of zero or less");
            return static_cast<std::uint64_t>(d);
        }
        if (code < 16 + direct) return code - 15;
        const unsigned rest = code - direct - 16;
        const unsigned bitsCount = 1 + (rest >> (postfix + 1));
        const std::uint64_t hcode = rest >> postfix, lcode = rest & ((1u << postfix) - 1);
        // The ranges join without gaps: with postfix and direct both 0, code 16 covers distances 1
        // and 2, code 17 covers 3 and 4, and code 18 covers 5 to 8.
        const std::uint64_t offset = ((2 + (hcode & 1)) << bitsCount) - 4;
        return ((offset + in_.bits(bitsCount)) << postfix) + lcode + direct + 1;
    }

    void dictionaryWord(std::uint64_t wordId, std::size_t length, std::size_t end) {
        const unsigned wordBits = dictionaryWordBits(length < kDictMinWord ? 0 : static_cast<unsigned>(std::min<std::size_t>(length, 25)));
        if (wordBits == 0) corrupt("invalid dictionary word length");
        // The low wordBits of the id pick the word and the rest the transform: with 10 bits, id
        // 1029 is word 5 under transform 1.
        const std::uint64_t transform = wordId >> wordBits;
        if (transform >= kTransformCount) corrupt("invalid dictionary transform");
        std::size_t offset = 0;
        // Words are grouped by length, shortest first, so this adds up the bytes of all shorter
        // groups before the word's own place is added.
        for (unsigned l = kDictMinWord; l < length; ++l) offset += std::size_t{l} << dictionaryWordBits(l);
        offset += static_cast<std::size_t>(wordId & ((1u << wordBits) - 1)) * length;
        const auto word = dictionaryBytes().subspan(offset, length);
        const std::size_t before = out_.size();
        appendTransformedWord(word, static_cast<unsigned>(transform), out_);
        // A transform can change the length, so the bound is checked on what was appended, and the
        // word is taken out again before the failure.
        if (out_.size() > end) {
            out_.resize(before);
            corrupt("dictionary word runs past the meta-block");
        }
    }

    // Gives 0 for places before the start of the output, so the first literals have a defined
    // context.
    std::uint8_t p(std::size_t back) const noexcept { return out_.size() >= back ? out_[out_.size() - back] : 0; }

    BitReader in_;
    const BrotliOptions& opts_;
    unsigned windowBits_ = 0;
    std::size_t window_ = 0;
    // Carries over from one meta-block to the next; the starting values serve distance codes used
    // before any copy is remembered.
    std::array<std::uint64_t, 4> recent_{4, 11, 15, 16};  // last distance first
    std::vector<std::uint8_t> out_;
};

}  // namespace

std::vector<std::uint8_t> brotliDecode(std::span<const std::uint8_t> in, const BrotliOptions& opts) {
    return Decoder(in, opts).run();
}

}  // namespace qor::fw
