// unzipSync against a zlib-based extraction of the same 200-entry office-like
// archive (XML parts of varied sizes, a few stored pictures). The zlib engine
// walks the central directory itself, inflates each entry into a buffer of its
// declared size and checks its CRC, as unzipSync does. Both results are
// compared before timing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "fw/zip.h"

#ifdef QOR_HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

using namespace qor::fw;

// The generator starts from a fixed seed, so names, kinds and sizes come out the same on each run
// and timings can be compared. Entries 0, 25, 50 and so on up to 175 are pictures, eight in all.
Bytes officeLikeArchive() {
    ZipEntries entries;
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245 + 12345; };
    for (int i = 0; i < 200; ++i) {
        const bool picture = i % 25 == 0;
        // Entry 10 is no picture but divides by 10, so it gets 2000 to 2001999 bytes; entry 11
        // gets 2000 to 61999. A picture draws no number here.
        const std::size_t size = picture ? 200000 : 2000 + next() % (i % 10 == 0 ? 2000000 : 60000);
        Bytes content;
        content.reserve(size);
        if (picture) {
            // Bits 16 to 23 are taken because the low bits of such a generator repeat in short
            // cycles and would compress too well for a picture.
            for (std::size_t k = 0; k < size; ++k) content.push_back(static_cast<std::uint8_t>(next() >> 16));
        } else {
            // Only whole runs are added, so a part may end slightly past its drawn size.
            while (content.size() < size) {
                const std::string run = "<w:r><w:rPr><w:sz w:val=\"" + std::to_string(next() % 40) +
                                        "\"/></w:rPr><w:t>text " + std::to_string(next() % 100000) + "</w:t></w:r>";
                content.insert(content.end(), run.begin(), run.end());
            }
        }
        const std::string name = picture ? "word/media/image" + std::to_string(i) + ".png"
                                         : "word/part" + std::to_string(i) + ".xml";
        entries.set(name, std::move(content));
    }
    return zipSync(entries, {.level = 6});
}

#ifdef QOR_HAVE_ZLIB
std::uint32_t u16(const Bytes& b, std::size_t at) { return b[at] | b[at + 1] << 8; }
std::uint32_t u32(const Bytes& b, std::size_t at) { return u16(b, at) | u16(b, at + 2) << 16; }

std::vector<Bytes> zlibExtract(const Bytes& archive) {
    const std::size_t end = archive.size() - 22;  // no archive comment here
    const std::size_t count = u16(archive, end + 10);
    std::size_t at = u32(archive, end + 16);
    std::vector<Bytes> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t method = u16(archive, at + 10), crc = u32(archive, at + 16);
        const std::uint32_t packed = u32(archive, at + 20), size = u32(archive, at + 24);
        const std::size_t local = u32(archive, at + 42);
        // Both lengths come from the local header, whose extra field may differ in length from the
        // one in the central directory.
        const std::size_t data = local + 30 + u16(archive, local + 26) + u16(archive, local + 28);
        Bytes bytes(size);
        if (method == 0) {
            std::copy_n(archive.begin() + static_cast<std::ptrdiff_t>(data), size, bytes.begin());
        } else {
            z_stream z{};
            // Negative window bits select raw deflate, since ZIP data carries no zlib header or
            // trailer.
            inflateInit2(&z, -15);
            z.next_in = const_cast<Bytef*>(archive.data() + data);
            z.avail_in = packed;
            z.next_out = bytes.data();
            z.avail_out = size;
            // The buffer has exactly the declared size, so a stream that is cut short or yields
            // more does not reach Z_STREAM_END and ends the benchmark.
            if (inflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
            inflateEnd(&z);
        }
        if (::crc32(0, bytes.data(), size) != crc) std::abort();
        out.push_back(std::move(bytes));
        at += 46 + u16(archive, at + 28) + u16(archive, at + 30) + u16(archive, at + 32);
    }
    return out;
}
#endif

// Best of several runs, in MB/s of extracted output.
double throughput(std::size_t bytes, const std::function<void()>& run) {
    double best = 0;
    for (int i = 0; i < 7; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // For example, 30000000 bytes in 0.1 s give 300 MB/s. Keeping the maximum discards runs
        // slowed down by other work on the machine.
        best = std::max(best, static_cast<double>(bytes) / 1e6 / seconds);
    }
    return best;
}

}  // namespace

int main() {
    const Bytes archive = officeLikeArchive();
    const ZipEntries ours = unzipSync(archive);
    std::size_t total = 0;
    // Both engines are rated on this one total, so the ratio printed below depends on their times
    // alone; above 1 means unzipSync was faster.
    for (const auto& [name, bytes] : ours) total += bytes.size();
    const double oursSpeed = throughput(total, [&] { (void)unzipSync(archive); });
#ifdef QOR_HAVE_ZLIB
    const std::vector<Bytes> theirs = zlibExtract(archive);
    for (std::size_t i = 0; i < theirs.size(); ++i) {
        // Entries are matched by position, which relies on both engines keeping the order of the
        // central directory.
        if (theirs[i] != ours[i].second) {
            std::printf("entry %zu differs between engines\n", i);
            return 1;
        }
    }
    const double zlibSpeed = throughput(total, [&] { (void)zlibExtract(archive); });
    std::printf("unzip_vs_zlib ratio=%.2f\n", oursSpeed / zlibSpeed);
    std::printf("archive: %zu entries, %.1f MB packed, %.1f MB extracted; ours %.0f MB/s, zlib %.0f MB/s\n",
                ours.size(), archive.size() / 1e6, total / 1e6, oursSpeed, zlibSpeed);
#else
    std::printf("archive: %zu entries, %.1f MB extracted; ours %.0f MB/s (zlib not available)\n", ours.size(),
                total / 1e6, oursSpeed);
#endif
    return 0;
}
