// The byte-oriented filters: ASCIIHexDecode, ASCII85Decode and RunLengthDecode.
#include "pdf/filters.h"
#include "pdf/pdf_errors.h"
#include "pdf/syntax.h"

namespace qor::pdf {

Decoded asciiHexDecode(std::span<const std::uint8_t> data, FilterParams, const FilterOptions&) {
    Decoded result;
    result.bytes.reserve(data.size() / 2 + 1);
    // Holds a first digit until its partner comes, -1 when none is waiting: 4 then 1 gives 4 * 16
    // + 1 = 65. Input ends at '>' or at its last byte, so a missing '>' is accepted.
    int high = -1;
    for (std::uint8_t b : data) {
        if (b == '>') break;
        if (isWhite(b)) continue;
        if (!isHexDigit(b)) throwParse("pdf/asciiHex/bad-digit", "invalid hex digit");
        if (high < 0) {
            high = hexValue(b);
        } else {
            result.bytes.push_back(static_cast<std::uint8_t>(high * 16 + hexValue(b)));
            high = -1;
        }
    }
    // An odd last digit counts as if a 0 followed: 7 gives 0x70.
    if (high >= 0) result.bytes.push_back(static_cast<std::uint8_t>(high * 16));
    return result;
}

Decoded ascii85Decode(std::span<const std::uint8_t> data, FilterParams, const FilterOptions& options) {
    Decoded result;
    std::uint32_t digits[5];
    int count = 0;
    auto flush = [&](int n) {  // n digits, padded with 'u', give n - 1 bytes
        std::uint64_t value = 0;
        // Padding with 84 rather than 0 keeps the surviving bytes from coming out too low: "5l"
        // has digits 20 and 75, value 1090685999 and top byte 65, where zeros would give 64.
        for (int i = 0; i < 5; ++i) value = value * 85 + (i < n ? digits[i] : 84);
        for (int i = 0; i < n - 1; ++i) result.bytes.push_back(static_cast<std::uint8_t>(value >> (24 - 8 * i)));
    };
    for (std::size_t i = 0; i < data.size(); ++i) {
        std::uint8_t b = data[i];
        if (isWhite(b)) continue;
        if (b == '~') {
            if (i + 1 >= data.size() || data[i + 1] != '>') throwParse("pdf/ascii85/bad-eod", "~ not followed by >");
            break;
        }
        // Stands for a whole group of four zero bytes, so it is refused once a group has begun.
        if (b == 'z') {
            if (count != 0) throwParse("pdf/ascii85/bad-z", "z must appear at group boundary");
            result.bytes.insert(result.bytes.end(), 4, 0);
        } else {
            if (b < '!' || b > 'u') throwParse("pdf/ascii85/bad-digit", "character outside ! .. u");
            digits[count++] = b - '!';
            if (count == 5) {
                flush(5);
                count = 0;
            }
        }
        // z expands 5-fold; keep even that within the stage's limit.
        if (options.maxOutput && result.bytes.size() > options.maxOutput) {
            throwParse("pdf/ascii85/output-limit", "decoded ASCII85 stream exceeds maxOutput");
        }
    }
    // A single leftover digit cannot make a byte and is dropped.
    if (count > 1) flush(count);
    return result;
}

Decoded runLengthDecode(std::span<const std::uint8_t> data, FilterParams, const FilterOptions& options) {
    Decoded result;
    std::vector<std::uint8_t>& out = result.bytes;
    std::size_t limit = options.maxOutput ? options.maxOutput : SIZE_MAX;
    out.reserve(std::min(limit, std::max<std::size_t>(256, data.size() * 2)));
    std::size_t i = 0;
    while (i < data.size()) {
        std::uint8_t length = data[i++];
        if (length == 128) break;
        // 0 to 127 announce length + 1 literal bytes, 129 to 255 announce 257 - length copies of
        // the next byte: 2 copies three bytes, 254 repeats one byte three times.
        std::size_t run = length < 128 ? length + 1u : 257u - length;
        // Tested before anything is appended, so out does not grow past limit.
        if (out.size() + run > limit) throwParse("pdf/runLength/output-limit", "decoded RunLength stream exceeds maxOutput");
        if (length < 128) {
            if (data.size() - i < run) throwParse("pdf/runLength/truncated-literal", "truncated literal run");
            out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(i), data.begin() + static_cast<std::ptrdiff_t>(i + run));
            i += run;
        } else {
            if (i >= data.size()) throwParse("pdf/runLength/truncated-repeat", "truncated repeat run");
            out.insert(out.end(), run, data[i++]);
        }
    }
    return result;
}

}  // namespace qor::pdf
