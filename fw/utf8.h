// Conversion between text (UTF-8 held in std::string) and UTF-8 bytes, as the
// package layers need it to turn part bytes into text and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qor::fw::utf8 {

// Bytes decoded with the WHATWG Encoding Standard's UTF-8 decoder: a leading
// byte-order mark is dropped and each invalid sequence becomes one U+FFFD, so
// the result is always well-formed UTF-8.
std::string fromBytes(std::span<const std::uint8_t> bytes);
// Whether the bytes are well-formed UTF-8, so that `fromBytes` would change
// nothing but a leading byte-order mark.
bool isWellFormed(std::span<const std::uint8_t> bytes);

// isWellFormed over bytes that arrive in pieces, a sequence possibly cut
// between two of them.
class PieceCheck {
public:
    void feed(std::span<const std::uint8_t> piece);
    // Whether all the bytes fed were well-formed UTF-8.
    bool wellFormed() const noexcept { return wellFormed_ && cutSize_ == 0; }

private:
    std::uint8_t cut_[4] = {};  // the start of a sequence that the last piece cut
    std::size_t cutSize_ = 0;
    bool wellFormed_ = true;
};

// Text as UTF-8 bytes. Text may carry a lone surrogate in its three-byte
// generalized form (as the JSON reader keeps it); each becomes one U+FFFD, and
// any other ill-formed sequence is replaced as `fromBytes` would. A leading
// U+FEFF is kept: it is part of the text.
std::vector<std::uint8_t> toBytes(std::string_view text);

// The length of the sequence that starts at `i` with a byte above 0x7F when it
// is well-formed or a lone surrogate in the three-byte generalized form (as
// the JSON reader keeps it); 0 otherwise, with `broken` set to how many bytes
// one U+FFFD stands for.
std::size_t sequenceLength(std::string_view text, std::size_t i, std::size_t& broken);

// What `repairForOutput` replaced.
struct OutputRepairs {
    std::size_t illFormed = 0;          // ill-formed sequences, lone surrogates included
    std::size_t controls = 0;           // control characters
    std::vector<char32_t> controlKinds;  // the distinct control characters, in order met
};

// Makes text fit for any UTF-8 reader and for a terminal: each ill-formed
// sequence and each control character other than tab and line feed (C0, DEL
// and C1, whose escape sequences a terminal would obey) becomes U+FFFD, which
// no text syntax gives a meaning. Returns whether anything changed.
bool repairForOutput(std::string& text, OutputRepairs& repairs);

// Decodes the code point at `pos`, setting `length` to its byte count.
// Invalid, overlong, surrogate or truncated sequences give U+FFFD with a
// length of 1, so callers always advance.
char32_t decodeCodePoint(std::string_view text, std::size_t pos, std::size_t& length);

// Writes the UTF-8 form of a code point up to U+10FFFF to `out` and returns
// its length, 1 to 4 bytes. A lone surrogate gets the three-byte form of
// generalized UTF-8; callers that need well-formed text replace it first.
std::size_t encodeCodePoint(char32_t codePoint, char* out);

}  // namespace qor::fw::utf8
