// The first byte picks the path: odd reads the rest as an archive with output
// limits (its bits choosing `safe` and `verify`); even cuts the rest into
// entries, writes them with zipSync and requires unzipSync to give them back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fw/zip.h"

namespace {

using namespace qor::fw;

void readArchive(std::uint8_t mode, std::span<const std::uint8_t> data) {
    UnzipOptions options;
    options.maxOutput = 1u << 24;
    options.safe = (mode & 2) != 0;
    options.verify = (mode & 4) != 0;
    if (mode & 8) options.filter = [](const ZipEntryInfo& info) { return info.size <= info.originalSize; };
    try {
        (void)unzipSync(data, options);
    } catch (const CompressionError&) {
    }
}

// Entries are separated by 0xFF bytes; the entry's first byte picks its level.
void roundTrip(std::span<const std::uint8_t> data) {
    ZipEntries entries;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= data.size(); ++i) {
        if (i < data.size() && data[i] != 0xFF) continue;
        entries.set("e" + std::to_string(entries.size()), Bytes(data.begin() + start, data.begin() + i));
        start = i + 1;
    }
    const int level = data.empty() ? 6 : data[0] % 10;
    const Bytes archive = zipSync(entries, {.level = level});
    const ZipEntries back = unzipSync(archive);
    if (back.size() != entries.size()) std::abort();
    for (std::size_t i = 0; i < back.size(); ++i)
        if (back[i] != entries[i]) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    if (data[0] & 1) {
        readArchive(data[0], rest);
    } else {
        roundTrip(rest);
    }
    return 0;
}
