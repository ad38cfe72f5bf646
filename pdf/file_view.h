// The document reader's access to the file: the whole file in memory, or a
// byte source read through windows. A window starts at the offset of what is
// read there and doubles while what is read does not fit it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "fw/byte_source.h"
#include "pdf/object.h"
#include "pdf/pdf_errors.h"

namespace qor::pdf {

inline constexpr std::size_t kDefaultSourceWindow = 65536;
inline constexpr std::size_t kMinSourceWindow = 16;

// Bytes of the file from `offset` on, to its end when `complete`.
struct Window {
    std::uint64_t offset = 0;
    std::span<const std::uint8_t> bytes;
    bool complete = false;
    std::vector<std::uint8_t> owned;  // read from a source; `bytes` views it
};

class FileView {
public:
    explicit FileView(std::span<const std::uint8_t> bytes = {}) : bytes_(bytes) {}
    FileView(std::shared_ptr<fw::ByteSource> source, std::size_t firstWindow);

    std::uint64_t size() const noexcept { return source_ ? source_->size() : bytes_.size(); }
    bool inMemory() const noexcept { return !source_; }

    // The first `length` bytes (all of a file in memory), and the last.
    Window head(std::size_t length);
    Window tail(std::size_t length);
    // The whole file; a source is read once, then held in memory.
    std::span<const std::uint8_t> all();

    // The result of `parse(window)` on a window that starts at `offset`
    // (the whole file in memory, where the window's bytes start at 0). A
    // ParseError in a window short of the end reads a window twice as long
    // again; the largest window failing gives "pdf/document/source-window".
    template <class Parse>
    auto parseAt(std::uint64_t offset, Parse&& parse) {
        if (!source_) return parse(Window{0, bytes_, true, {}});
        for (std::size_t length = firstWindow_;; length *= 2) {
            Window window = read(offset, std::min(length, maxWindow()));
            try {
                return parse(window);
            } catch (const ParseError&) {
                if (window.complete) throw;
                if (length >= maxWindow()) throwTooLarge(offset);
            }
        }
    }

    // In a window short of the file's end, a stream with less data than its
    // /Length was cut by the window: throws what makes parseAt read a longer
    // one. (In memory the parser's own fallback decides.)
    static void requireWhole(const Window& window, const Object& stream, const Object& length, std::uint64_t offset);

private:
    Window read(std::uint64_t offset, std::size_t length);
    std::size_t maxWindow() const noexcept;
    [[noreturn]] static void throwTooLarge(std::uint64_t offset);

    std::span<const std::uint8_t> bytes_;
    std::shared_ptr<fw::ByteSource> source_;
    std::size_t firstWindow_ = kDefaultSourceWindow;
    std::shared_ptr<const std::vector<std::uint8_t>> whole_;  // a source read whole by all()
};

}  // namespace qor::pdf
