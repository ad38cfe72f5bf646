// Reads the input after its first byte as an archive with an output limit;
// the first byte's bits choose `safe`, `verify` and a filter. Any input either
// reads or fails with a CompressionError. (Round trips: zip_roundtrip.)
#include <cstddef>
#include <cstdint>
#include <span>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    readArchive(data[0], {data + 1, size - 1});
    return 0;
}
