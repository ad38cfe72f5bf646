// Opens a whole PDF file and reads everything in it: every page's content,
// every object of the index, the info and the title. The first byte chooses
// the reader's options (a password, recovery, the legacy RC4 facility) and
// whether the file is also read through a byte source, which must open it
// as the bytes do. Nothing may fail except with a PdfError; outputs respect
// their limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "pdf/document.h"
#include "pdf/pdf_errors.h"

namespace {

using namespace qor::pdf;

constexpr std::size_t kLimit = 1u << 22;

class SpanSource : public qor::fw::ByteSource {
public:
    explicit SpanSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::vector<std::uint8_t> read(std::uint64_t offset, std::size_t length) override {
        auto part = bytes_.subspan(static_cast<std::size_t>(offset), length);
        return {part.begin(), part.end()};
    }

private:
    std::span<const std::uint8_t> bytes_;
};

// The error code of opening, or the page count as text.
template <class Input>
std::string openingOf(Input input, const ReadOptions& options) {
    try {
        return std::to_string(readDocument(input, options)->pages.size());
    } catch (const PdfError& e) {
        return e.code();
    }
}

void readAll(Document& document, std::size_t fileSize) {
    for (std::size_t i = 0; i < document.pages.size(); ++i) {
        try {
            document.pageContents(i);
        } catch (const PdfError&) {
        }
    }
    std::size_t objects = 0;
    for (const auto& [num, entry] : document.xref.entries) {
        if (++objects > 2000) break;
        try {
            Object object = document.resolveRef({num, entry.type == XrefType::Compressed ? 0 : entry.gen});
            if (object.isStream() && document.decode(object).bytes.size() > std::max(kLimit, fileSize)) std::abort();
        } catch (const PdfError&) {
        }
    }
    (void)document.info();
    (void)document.title();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::uint8_t mode = data[0];
    ReadOptions options;
    if (mode & 1) options.password = (mode & 2) ? "owner" : "user";
    options.recoverXref = !(mode & 4);
    options.legacyRc4 = mode & 8;
    options.allowEncrypted = mode & 16;
    options.filters.maxOutput = kLimit;
    std::span<const std::uint8_t> file(data + 1, size - 1);
    if (mode & 32) {
        options.sourceWindow = std::size_t{16} << (mode >> 6) * 4;
        if (openingOf(std::make_shared<SpanSource>(file), options) != openingOf(file, options)) std::abort();
        return 0;
    }
    try {
        auto document = readDocument(file, options);
        if (document->pages.size() > PageTreeLimits{}.maxPages) std::abort();
        readAll(*document, file.size());
    } catch (const PdfError&) {
    }
    return 0;
}
