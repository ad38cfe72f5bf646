// LZWDecode with EarlyChange: the table is four fixed arrays, and each
// string is written backwards into the output from its known length.
#include <array>

#include "pdf/filters.h"
#include "pdf/pdf_errors.h"

namespace qor::pdf {

namespace {

constexpr int kClear = 256;
constexpr int kEnd = 257;
constexpr int kFirstFree = 258;
// As many entries as a 12-bit code can name, which is why the width stops growing at 12.
constexpr int kTableSize = 4096;

class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> data) : data_(data) {}
    // The next code of `width` bits, most significant first; -1 at the end.
    int read(int width) {
        // Fewer than `width` bits are left over when a byte is added, so with codes of up to 12
        // bits at most 19 are pending and the 32-bit buffer suffices. Used bits stay above count_
        // until they are masked off or shifted out.
        while (count_ < width) {
            if (pos_ >= data_.size()) return -1;
            buffer_ = (buffer_ << 8) | data_[pos_++];
            count_ += 8;
        }
        count_ -= width;
        // With bytes 0x80 0x0B and width 9, 16 bits are loaded and 7 stay behind: 0x800B >> 7 is
        // 256, the clear code.
        return static_cast<int>((buffer_ >> count_) & ((1u << width) - 1));
    }

private:
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
    std::uint32_t buffer_ = 0;
    int count_ = 0;
};

// Entry n stands for the string of entry prefix[n] followed by the byte last[n]. Keeping first and
// length per entry avoids walking the chain to find them. Codes below 256 are single bytes and end
// each chain.
struct Table {
    std::array<std::uint16_t, kTableSize> prefix{};
    std::array<std::uint8_t, kTableSize> last{};
    std::array<std::uint8_t, kTableSize> first{};
    std::array<std::uint16_t, kTableSize> length{};
    Table() {
        for (int i = 0; i < 256; ++i) {
            last[i] = first[i] = static_cast<std::uint8_t>(i);
            length[i] = 1;
        }
    }
};

[[noreturn]] void badCode(const std::string& message, int code) {
    throwParse("pdf/lzw/bad-code", message, fw::Json::Object{{"code", code}});
}

}  // namespace

Decoded lzwDecode(std::span<const std::uint8_t> data, FilterParams params, const FilterOptions& options) {
    std::int64_t early = intParam(params, "EarlyChange", 1);
    if (early != 0 && early != 1) throwParse("pdf/lzw/bad-earlychange", "/EarlyChange must be 0 or 1");
    auto table = std::make_unique<Table>();
    std::vector<std::uint8_t> out;
    BitReader reader(data);
    int width = 9;
    int next = kFirstFree;
    int previous = -1;
    while (true) {
        int code = reader.read(width);
        // Running out of bits ends the data just as the end code does, and what was decoded so far
        // is returned.
        if (code < 0 || code == kEnd) break;
        if (code == kClear) {
            width = 9;
            // The arrays are not wiped: entries from `next` upward count as unset and are
            // overwritten as codes arrive.
            next = kFirstFree;
            previous = -1;
            continue;
        }
        if (previous < 0) {
            if (code >= 256) badCode("LZW code " + std::to_string(code) + " before any table entry", code);
        } else {
            if (code > next || (code == next && next >= kTableSize)) {
                badCode("LZW code " + std::to_string(code) + " beyond the table (" + std::to_string(next) + ")", code);
            }
            if (next < kTableSize) {
                table->prefix[next] = static_cast<std::uint16_t>(previous);
                table->first[next] = table->first[previous];
                // A code equal to `next` names the entry being made here, whose last byte is the
                // first byte of the previous string. Codes 97 and 258 after a clear show it: entry
                // 258 becomes 97 97, and the output is three times 97.
                table->last[next] = code < next ? table->first[code] : table->first[previous];
                table->length[next] = static_cast<std::uint16_t>(table->length[previous] + 1);
                ++next;
                // With EarlyChange 1 the width goes from 9 to 10 when `next` reaches 511, with 0
                // when it reaches 512.
                if (next + early >= (1 << width) && width < 12) ++width;
            }
        }
        std::size_t length = table->length[code];
        // Checked before the output grows; a maxOutput of 0 means no limit.
        if (options.maxOutput && out.size() + length > options.maxOutput) {
            throwParse("pdf/lzw/output-limit", "decoded LZW stream exceeds maxOutput");
        }
        out.resize(out.size() + length);
        std::size_t at = out.size();
        // The chain yields the string's last byte first, so it is written from the end down;
        // exactly `length` steps reach a single-byte code.
        for (int c = code;; c = table->prefix[c]) {
            out[--at] = table->last[c];
            if (c < 256) break;
        }
        previous = code;
    }
    Decoded result{std::move(out), false};
    if (intParam(params, "Predictor", 1) != 1) result.bytes = unpredict(std::move(result.bytes), params);
    return result;
}

}  // namespace qor::pdf
