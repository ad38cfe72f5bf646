// Opens a whole PDF file and reads everything in it: every page's content,
// every object of the index, the info and the title. The first byte chooses
// the reader's options (a password, recovery, the legacy RC4 facility).
// Nothing may fail except with a PdfError; outputs respect their limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "pdf/document.h"
#include "pdf/pdf_errors.h"

namespace {

using namespace qor::pdf;

constexpr std::size_t kLimit = 1u << 22;

void readAll(Document& document) {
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
            if (object.isStream() && document.decode(object).bytes.size() > std::max(kLimit, document.bytes().size())) std::abort();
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
    try {
        auto document = readDocument({data + 1, size - 1}, options);
        if (document->pages.size() > PageTreeLimits{}.maxPages) std::abort();
        readAll(*document);
    } catch (const PdfError&) {
    }
    return 0;
}
