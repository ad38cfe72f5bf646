/*
 * Serves byte ranges of a file either as views of memory or as buffers read from a source. `head`,
 * `tail` and `all` use the memory directly when there is no source; otherwise they go through
 * `read`, which cuts the range to the file and checks the count returned.
 */
#include "pdf/file_view.h"

#include <algorithm>
#include <string>

#include "pdf/parser.h"

namespace qor::pdf {

FileView::FileView(std::shared_ptr<fw::ByteSource> source, std::size_t firstWindow)
    : source_(std::move(source)), firstWindow_(firstWindow) {}

Window FileView::head(std::size_t length) {
    if (!source_) return {0, bytes_, true, {}};
    return read(0, length);
}

Window FileView::tail(std::size_t length) {
    const std::uint64_t total = size();
    // Limited by the file size so the unsigned subtraction can't wrap: the last 1024 bytes of a
    // 300-byte file start at 0.
    const std::uint64_t start = total - std::min<std::uint64_t>(length, total);
    if (!source_) return {start, bytes_.subspan(static_cast<std::size_t>(start)), true, {}};
    return read(start, length);
}

std::span<const std::uint8_t> FileView::all() {
    if (source_) {
        Window window = read(0, static_cast<std::size_t>(size()));
        // `bytes_` views the shared buffer, so copies of this object stay valid too. The source is
        // dropped last, because `size` and `read` need it.
        whole_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(window.owned));
        bytes_ = *whole_;
        source_.reset();
    }
    return bytes_;
}

Window FileView::read(std::uint64_t offset, std::size_t length) {
    const std::uint64_t total = source_->size();
    const std::uint64_t start = std::min(offset, total);
    // At offset 90 of 100 bytes, a request for 64 becomes 10 and the window is complete.
    const auto clamped = static_cast<std::size_t>(std::min<std::uint64_t>(length, total - start));
    Window window{start, {}, start + clamped == total, source_->read(start, clamped)};
    if (window.owned.size() != clamped) {
        throw ContractError("a byte source read must return the bytes asked for", "pdf/document/bad-source-read",
                            fw::Json::Object{{"offset", start}, {"length", clamped}, {"returned", window.owned.size()}});
    }
    // Set once `owned` has its final buffer; moving the window keeps this view valid, copying it
    // would not.
    window.bytes = window.owned;
    return window;
}

std::size_t FileView::maxWindow() const noexcept { return parserLimits().maxStreamBytes + 65536; }

void FileView::requireWhole(const Window& window, const Object& stream, const Object& length, std::uint64_t offset) {
    // A /Length of 5000 with 3000 bytes of data throws here, unless the window already reaches the
    // end of the file.
    if (window.complete || !stream.isStream() || !length.isInt()) return;
    if (length.asInt() <= static_cast<std::int64_t>(stream.asStream().raw.size())) return;
    throwParse("pdf/document/source-window", "the object is longer than the window it was read in",
               fw::Json::Object{{"offset", offset}});
}

void FileView::throwTooLarge(std::uint64_t offset) {
    throwParse("pdf/document/source-window", "the object does not fit the largest window a byte source is read by",
               fw::Json::Object{{"offset", offset}});
}

}  // namespace qor::pdf
