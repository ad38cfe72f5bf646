// The Brotli static dictionary and its 121 word transforms (RFC 7932
// section 8 and Appendix B). The dictionary bytes come from
// fw/tables/brotli-dictionary.bin, compiled in by the build.
#include <algorithm>

#include "fw/brotli_internal.h"

namespace qor::fw::brotli_detail {

// Supplies the raw dictionary bytes and turns one dictionary word into finished output text. The
// caller cuts a word out of the bytes, using the per-length bit counts to know how many words a
// length has, and passes it on with a transform id. The id selects a table entry whose prefix,
// altered word and suffix are appended straight to the caller's buffer. The same table can also be
// flattened to bytes for a check value. All the data here is constant, so calls may come in any
// order.
extern const unsigned char kBrotliDictionary[];
extern const std::size_t kBrotliDictionarySize;

namespace {

// Elementary transforms, numbered as the RFC numbers them for its check value.
enum Op : std::uint8_t {
    Identity = 0,
    FermentFirst = 1,
    FermentAll = 2,
    OmitFirst1 = 3,  // OmitFirstK = 2 + K
    OmitLast1 = 12,  // OmitLastK = 11 + K
};
// K runs from 1 to 9. omitFirst(9) is 11, the last number before OmitLast1, so a larger K would be
// taken for an omit-last operation.
constexpr std::uint8_t omitFirst(unsigned k) { return static_cast<std::uint8_t>(2 + k); }
constexpr std::uint8_t omitLast(unsigned k) { return static_cast<std::uint8_t>(11 + k); }

// Both strings are read up to their first zero byte, so neither may be null or hold a zero byte of
// its own.
struct Transform {
    const char* prefix;
    std::uint8_t op;
    const char* suffix;
};

// The position in the table is the transform id carried by the stream, so reordering or inserting
// entries changes what existing streams decode to. An entry too few would still compile and leave
// null strings at the end.
constexpr Transform kTransforms[kTransformCount] = {
    {"", Identity, ""},            {"", Identity, " "},           {" ", Identity, " "},
    {"", omitFirst(1), ""},        {"", FermentFirst, " "},       {"", Identity, " the "},
    {" ", Identity, ""},           {"s ", Identity, " "},         {"", Identity, " of "},
    {"", FermentFirst, ""},        {"", Identity, " and "},       {"", omitFirst(2), ""},
    {"", omitLast(1), ""},         {", ", Identity, " "},         {"", Identity, ", "},
    {" ", FermentFirst, " "},      {"", Identity, " in "},        {"", Identity, " to "},
    {"e ", Identity, " "},         {"", Identity, "\""},          {"", Identity, "."},
    {"", Identity, "\">"},         {"", Identity, "\n"},          {"", omitLast(3), ""},
    {"", Identity, "]"},           {"", Identity, " for "},       {"", omitFirst(3), ""},
    {"", omitLast(2), ""},         {"", Identity, " a "},         {"", Identity, " that "},
    {" ", FermentFirst, ""},       {"", Identity, ". "},          {".", Identity, ""},
    {" ", Identity, ", "},         {"", omitFirst(4), ""},        {"", Identity, " with "},
    {"", Identity, "'"},           {"", Identity, " from "},      {"", Identity, " by "},
    {"", omitFirst(5), ""},        {"", omitFirst(6), ""},        {" the ", Identity, ""},
    {"", omitLast(4), ""},         {"", Identity, ". The "},      {"", FermentAll, ""},
    {"", Identity, " on "},        {"", Identity, " as "},        {"", Identity, " is "},
    {"", omitLast(7), ""},         {"", omitLast(1), "ing "},     {"", Identity, "\n\t"},
    {"", Identity, ":"},           {" ", Identity, ". "},         {"", Identity, "ed "},
    {"", omitFirst(9), ""},        {"", omitFirst(7), ""},        {"", omitLast(6), ""},
    {"", Identity, "("},           {"", FermentFirst, ", "},      {"", omitLast(8), ""},
    {"", Identity, " at "},        {"", Identity, "ly "},         {" the ", Identity, " of "},
    {"", omitLast(5), ""},         {"", omitLast(9), ""},         {" ", FermentFirst, ", "},
    {"", FermentFirst, "\""},      {".", Identity, "("},          {"", FermentAll, " "},
    {"", FermentFirst, "\">"},     {"", Identity, "=\""},         {" ", Identity, "."},
    {".com/", Identity, ""},       {" the ", Identity, " of the "}, {"", FermentFirst, "'"},
    {"", Identity, ". This "},     {"", Identity, ","},           {".", Identity, " "},
    {"", FermentFirst, "("},       {"", FermentFirst, "."},       {"", Identity, " not "},
    {" ", Identity, "=\""},        {"", Identity, "er "},         {" ", FermentAll, " "},
    {"", Identity, "al "},         {" ", FermentAll, ""},         {"", Identity, "='"},
    {"", FermentAll, "\""},        {"", FermentFirst, ". "},      {" ", Identity, "("},
    {"", Identity, "ful "},        {" ", FermentFirst, ". "},     {"", Identity, "ive "},
    {"", Identity, "less "},       {"", FermentAll, "'"},         {"", Identity, "est "},
    {" ", FermentFirst, "."},      {"", FermentAll, "\">"},       {" ", Identity, "='"},
    {"", FermentFirst, ","},       {"", Identity, "ize "},        {"", FermentAll, "."},
    {"\xc2\xa0", Identity, ""},    {" ", Identity, ","},          {"", FermentFirst, "=\""},
    {"", FermentAll, "=\""},       {"", Identity, "ous "},        {"", FermentAll, ", "},
    {"", FermentFirst, "='"},      {" ", FermentFirst, ","},      {" ", FermentAll, "=\""},
    {" ", FermentAll, ", "},       {"", FermentAll, ","},         {"", FermentAll, "("},
    {"", FermentAll, ". "},        {" ", FermentAll, "."},        {"", FermentAll, "='"},
    {" ", FermentAll, ". "},       {" ", FermentFirst, "=\""},    {" ", FermentAll, "='"},
    {" ", FermentFirst, "='"},
};

// NDBITS: log2 of the number of words of each length.
constexpr std::uint8_t kWordBits[kDictMaxWord + 1] = {0, 0, 0, 0, 10, 10, 11, 11, 10, 10, 10, 10, 10,
                                                      9, 9, 8, 7, 7, 8, 7, 7, 6, 6, 5, 5};

// The RFC's case flip of one UTF-8 sequence at word[pos]; returns its length.
std::size_t ferment(std::span<std::uint8_t> word, std::size_t pos) {
    // One-byte case. Only a to z change, so 'a' (97) becomes 'A' (65), while digits, capitals and
    // stray continuation bytes stay as they are.
    if (word[pos] < 192) {
        if (word[pos] >= 'a' && word[pos] <= 'z') word[pos] ^= 32;
        return 1;
    }
    // Lead bytes 192 to 223 start a two-byte sequence, whose second byte carries the flipped bit.
    // If the word ends after the lead byte nothing changes, yet 2 is still returned, so the
    // caller's position may land past the end.
    if (word[pos] < 224) {
        if (pos + 1 < word.size()) word[pos + 1] ^= 32;
        return 2;
    }
    // Every lead byte from 224 up is handled as a three-byte sequence, including those that start
    // four bytes in UTF-8.
    if (pos + 2 < word.size()) word[pos + 2] ^= 5;
    return 3;
}

void append(std::vector<std::uint8_t>& out, const char* text) {
    for (; *text; ++text) out.push_back(static_cast<std::uint8_t>(*text));
}

}  // namespace

std::span<const std::uint8_t> dictionaryBytes() noexcept { return {kBrotliDictionary, kBrotliDictionarySize}; }

unsigned dictionaryWordBits(unsigned length) noexcept { return length <= kDictMaxWord ? kWordBits[length] : 0; }

// The id is used as an index unchecked, so it must be below kTransformCount. The word must not
// point into out, because appending the prefix may move that buffer before the word is copied.
// Example: id 49 drops the last byte and adds "ing ", so "time" becomes "timing " and 7 is
// returned.
std::size_t appendTransformedWord(std::span<const std::uint8_t> word, unsigned id, std::vector<std::uint8_t>& out) {
    const Transform& t = kTransforms[id];
    const std::size_t start = out.size();
    append(out, t.prefix);
    // The omit-last range has to be tested first, since its numbers also satisfy the omit-first
    // test below.
    if (t.op >= OmitLast1) {
        // Operation 14 gives 14 - 12 + 1 = 3 bytes to drop. The min turns a word shorter than the
        // cut into an empty one instead of wrapping the size.
        word = word.first(word.size() - std::min<std::size_t>(word.size(), t.op - OmitLast1 + 1));
    } else if (t.op >= OmitFirst1) {
        word = word.subspan(std::min<std::size_t>(word.size(), t.op - OmitFirst1 + 1));
    }
    const std::size_t body = out.size();
    out.insert(out.end(), word.begin(), word.end());
    // Covers only the copied word, so the case flips can't reach the prefix or earlier output. It
    // is taken after the insert and is not used after the suffix is appended, as either may
    // reallocate out.
    const std::span<std::uint8_t> changed(out.data() + body, word.size());
    // ferment reads its first byte without a check, so an empty word must not get there.
    if (t.op == FermentFirst && !changed.empty()) {
        ferment(changed, 0);
    } else if (t.op == FermentAll) {
        // Steps by whole sequences. A truncated last one can carry pos beyond the size, which the
        // less-than test still ends.
        for (std::size_t pos = 0; pos < changed.size();) pos += ferment(changed, pos);
    }
    append(out, t.suffix);
    return out.size() - start;
}

std::vector<std::uint8_t> serializedTransforms() {
    std::vector<std::uint8_t> out;
    // Identity is itself 0, so the number is found by its place after the prefix terminator, not
    // by looking for a non-zero byte. Entry 1, with no prefix and a one-space suffix, gives 0, 0,
    // 32, 0.
    for (const Transform& t : kTransforms) {
        append(out, t.prefix);
        out.push_back(0);
        out.push_back(t.op);
        append(out, t.suffix);
        out.push_back(0);
    }
    return out;
}

}  // namespace qor::fw::brotli_detail
