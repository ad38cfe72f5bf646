// zipSync then unzipSync: the input is read as a small tree of folders and
// files with names, entry options (level, time, comment, extra fields) and
// data; the archive written from it must read back as exactly the entries the
// tree describes, in the same order, whatever the options.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <span>
#include <string>

#include "fw/zip.h"

namespace {

using namespace qor::fw;

// Hands out the fuzz input piece by piece; zeros once it runs out.
class Input {
public:
    explicit Input(std::span<const std::uint8_t> data) : data_(data) {}
    std::uint8_t byte() { return at_ < data_.size() ? data_[at_++] : 0; }
    std::uint32_t u32() { return byte() | byte() << 8 | byte() << 16 | static_cast<std::uint32_t>(byte()) << 24; }
    Bytes bytes(std::size_t count) {
        const std::size_t n = std::min(count, data_.size() - at_);
        Bytes out(data_.begin() + at_, data_.begin() + at_ + n);
        at_ += n;
        return out;
    }
    bool done() const { return at_ >= data_.size(); }

private:
    std::span<const std::uint8_t> data_;
    std::size_t at_ = 0;
};

constexpr int kMaxDepth = 4;
constexpr int kMaxItems = 64;

// Names are built from pieces that read back unchanged: ASCII, well-formed
// UTF-8 of one to four bytes, dots (so ".." segments occur) and slashes.
std::string name(Input& in) {
    static const char* const kPieces[] = {"a", "B", "0", ".", "-", " ", "~", "/", "é", "文", "😀", "x.xml"};
    std::string out;
    for (int n = in.byte() % 5; n > 0; --n) out += kPieces[in.byte() % std::size(kPieces)];
    return out;
}

ZipEntryOptions options(Input& in) {
    ZipEntryOptions o;
    const std::uint8_t which = in.byte();
    if (which & 1) o.level = in.byte() % 10;
    if (which & 2) {
        // Noon of a day between 1980-01-02 and 2099-12-30, so no time zone
        // moves it out of the range DOS dates can hold.
        constexpr std::int64_t kFirstDay = 3653, kDays = 43826;
        const std::chrono::sys_days day{std::chrono::days{kFirstDay + in.u32() % kDays}};
        o.mtime = ZipTime(day + std::chrono::hours{12} + std::chrono::seconds{in.byte()});
    }
    if (which & 4) {
        const Bytes text = in.bytes(in.byte() % 32);
        o.comment = std::string(text.begin(), text.end());
    }
    if (which & 8) {
        std::map<std::uint16_t, Bytes> extra;
        for (int n = in.byte() % 3; n > 0; --n) {
            const std::uint16_t id = static_cast<std::uint16_t>(in.byte() | in.byte() << 8);
            extra[id] = in.bytes(in.byte() % 16);
        }
        o.extra = std::move(extra);
    }
    return o;
}

// Builds the tree and, in the same depth-first order, the entries it must
// read back as (a later entry of the same name replaces an earlier one's data
// in place, as reading does).
ZipTree tree(Input& in, int depth, const std::string& prefix, int& items, ZipEntries& expected) {
    ZipTree out;
    for (int n = in.byte() % 6; n > 0 && items < kMaxItems && !in.done(); --n, ++items) {
        const std::uint8_t kind = in.byte();
        ZipTreeItem item{name(in), Bytes{}, options(in)};
        const std::string path = prefix + item.name;
        if (kind & 1 && depth < kMaxDepth) {
            expected.set(path + "/", {});
            item.content = tree(in, depth + 1, path + "/", items, expected);
        } else {
            Bytes data = in.bytes(in.byte() | (kind & 6) << 7);
            expected.set(path, data);
            item.content = std::move(data);
        }
        out.push_back(std::move(item));
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in({data, size});
    const ZipEntryOptions defaults = options(in);
    ZipEntries expected;
    int items = 0;
    const ZipTree root = tree(in, 0, "", items, expected);

    const Bytes archive = zipSync(root, defaults);
    // Paths are checked on their own below; here every name must come back.
    const ZipEntries back = unzipSync(archive, {.safe = false});
    if (back.size() != expected.size()) std::abort();
    for (std::size_t i = 0; i < back.size(); ++i)
        if (back[i] != expected[i]) std::abort();

    bool unsafe = false;
    for (const auto& [path, bytes] : expected) unsafe = unsafe || isUnsafeZipPath(path);
    try {
        (void)unzipSync(archive);
        if (unsafe) std::abort();
    } catch (const CompressionError& e) {
        if (!unsafe || e.errc() != CompressErrc::UnsafePath) std::abort();
    }
    return 0;
}
