// DEFLATE, CRC-32 and Adler-32 against zlib, in one process on the same
// inputs: a text corpus of at least 20 MiB (this project's sources and the
// shared specification texts, repeated) and a binary corpus (executables and
// binary data files). Every result is checked against the other engine before
// anything is timed; each figure is the best of several interleaved runs.
//
// Prints the ratio lines (ours / zlib: throughput, or compressed size) and
// then absolute MB/s (uncompressed bytes per second, 1 MB = 10^6 bytes).
#include <cstdio>

#ifndef QOR_HAVE_ZLIB
// Without zlib there is nothing to compare with.
int main() {
    std::fprintf(stderr, "bench_deflate: built without zlib\n");
    return 1;
}
#else
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "fw/checksum.h"
#include "fw/deflate.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// A file that cannot be opened reads as empty, so it adds nothing to a corpus and raises no error.
Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

// Appends whole copies only, so the result may be longer than `size`: a 3 MiB unit asked for 20
// MiB gives seven copies, 21 MiB.
Bytes repeatTo(const Bytes& unit, std::size_t size) {
    Bytes out;
    // An empty unit would never reach the size, and the loop below would not end.
    if (unit.empty()) return out;
    while (out.size() < size) append(out, unit);
    return out;
}

Bytes textCorpus() {
    Bytes unit;
    std::vector<fs::path> files;
    const fs::path source(QOR_SOURCE_DIR);
    for (const char* dir : {"fw", "core", "cli", "bench", "fuzz", "cmake", "md", "ooxml", "odf", "pdf"}) {
        // The directory iterator throws on a missing path, so absent directories are passed over
        // first.
        if (!fs::is_directory(source / dir)) continue;
        for (const auto& e : fs::recursive_directory_iterator(source / dir)) {
            const auto ext = e.path().extension().string();
            if (e.is_regular_file() && (ext == ".cpp" || ext == ".h" || ext == ".txt" || ext == ".cmake" || ext == ".md"))
                files.push_back(e.path());
        }
    }
    const fs::path data(QOR_DATA_DIR);
    // These are added without a check, since readFile turns a missing one into no bytes.
    for (const char* name : {"commonmark/spec.txt", "gfm/spec.txt", "gfm/extensions.txt", "commonmark/spec-tests.json",
                             "gfm/extensions-tests.json"})
        files.push_back(data / name);
    // The iteration order of directories is unspecified. Sorting fixes the order of the text, and
    // with it the matches a compressor can find, so sizes stay comparable between runs.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) append(unit, readFile(f));
    return repeatTo(unit, 20u << 20);
}

// Starts from the running executable, read through argv[0], and adds the picture and whichever of
// the two libraries exist before repeating the whole to at least 8 MiB.
Bytes binaryCorpus(const char* self) {
    Bytes unit = readFile(self);
    append(unit, readFile(fs::path(QOR_SOURCE_DIR) / "docs/converter-page.png"));
    for (const char* lib : {"/usr/lib/x86_64-linux-gnu/libstdc++.so.6", "/usr/lib/x86_64-linux-gnu/libz.so.1"})
        if (fs::exists(lib)) append(unit, readFile(lib));
    return repeatTo(unit, 8u << 20);
}

Bytes zlibDeflate(const Bytes& in, int level) {
    z_stream z{};
    // Negative window bits select raw DEFLATE, with no zlib header or trailer, over a 32 KiB
    // window. zlibInflate passes the same -15, and the two must agree.
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // The bound depends on the settings made by deflateInit2, so it is asked for afterwards. With
    // this much room, the single Z_FINISH call below can complete the stream.
    Bytes out(deflateBound(&z, in.size()));
    // zlib declares next_in without const by default, though it only reads the input.
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Decodes into a buffer the caller has already sized to the expected length, and never resizes it.
// Returns the number of bytes written.
std::size_t zlibInflate(const Bytes& in, Bytes& out) {
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int r = inflate(&z, Z_FINISH);
    const std::size_t n = z.total_out;
    inflateEnd(&z);
    // Anything but a complete stream gives SIZE_MAX, which no corpus size equals, so the caller's
    // length check fails.
    return r == Z_STREAM_END ? n : SIZE_MAX;
}

// Ends the process with status 1 at the first failed check, so no summary ratios follow a wrong
// result.
void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "bench_deflate: check failed: %s\n", what);
        std::exit(1);
    }
}

// Best times of two engines, run alternately so that load on the machine
// falls on both alike.
std::pair<double, double> race(const std::function<void()>& ours, const std::function<void()>& theirs, int rounds) {
    double a = 1e30, b = 1e30;
    for (int i = 0; i < rounds; ++i) {
        auto t0 = Clock::now();
        ours();
        // One reading of the clock ends our run and starts theirs, so nothing is left untimed
        // between them.
        auto t1 = Clock::now();
        theirs();
        auto t2 = Clock::now();
        a = std::min(a, std::chrono::duration<double>(t1 - t0).count());
        b = std::min(b, std::chrono::duration<double>(t2 - t1).count());
    }
    return {a, b};
}

// Adds up the best times over both corpora, so the ratio is one of total times and not a mean of
// ratios. With 0.02 s against 0.03 s on text and 0.01 s against 0.03 s on binary, it is 0.06 /
// 0.03 = 2.0, where the mean would be 2.25.
struct Totals {
    double ours = 0, theirs = 0;  // seconds
    double bytes = 0;
    void add(std::pair<double, double> t, std::size_t n) {
        ours += t.first;
        theirs += t.second;
        bytes += static_cast<double>(n);
    }
    // The byte count is the same for both engines and cancels out, which leaves throughput as
    // inverse time: above 1 means ours is faster.
    double ratio() const { return theirs / ours; }
    double oursMBps() const { return bytes / ours / 1e6; }
    double theirsMBps() const { return bytes / theirs / 1e6; }
};

}  // namespace

int main(int, char** argv) {
    const Bytes text = textCorpus();
    const Bytes binary = binaryCorpus(argv[0]);
    // Also catches an empty unit, for which repeatTo returns nothing.
    require(text.size() >= (20u << 20) && binary.size() >= (8u << 20), "corpus sizes");

    Totals inflateT, inflateSyncT, deflateT, crcT, adlerT;
    double oursSize = 0, zlibSize = 0;
    std::printf("# corpora: text %.1f MiB, binary %.1f MiB\n", text.size() / 1048576.0, binary.size() / 1048576.0);
    std::vector<std::string> detail;
    for (const auto* corpus : {&text, &binary}) {
        const char* name = corpus == &text ? "text" : "binary";
        const Bytes& data = *corpus;

        // Results first: each engine decodes the other's output exactly.
        const Bytes theirs6 = zlibDeflate(data, 6);
        const Bytes ours6 = qor::fw::deflateSync(data);
        // Sized to the decoded length, as both inflateInto and zlibInflate are given it as their
        // whole output space. The plain inflate race reuses it, so that race leaves allocation
        // out.
        Bytes out(data.size());
        require(qor::fw::inflateInto(theirs6, out) == data.size() && out == data, "ours inflates zlib's output");
        require(qor::fw::inflateSync(ours6) == data, "ours inflates our output");
        require(zlibInflate(ours6, out) == data.size() && out == data, "zlib inflates our output");
        // zlib's checksums take a running value: a new CRC-32 starts from 0 and a new Adler-32
        // from 1.
        require(qor::fw::crc32(data) == ::crc32(0, data.data(), static_cast<uInt>(data.size())), "crc32");
        require(qor::fw::adler32(data) == ::adler32(1, data.data(), static_cast<uInt>(data.size())), "adler32");
        oursSize += static_cast<double>(ours6.size());
        zlibSize += static_cast<double>(theirs6.size());

        const auto inf = race([&] { qor::fw::inflateInto(theirs6, out); }, [&] { zlibInflate(theirs6, out); }, 7);
        inflateT.add(inf, data.size());
        // The one-shot call allocates its result; so does zlib's caller here.
        const auto infSync = race([&] { auto v = qor::fw::inflateSync(theirs6); },
                                  [&] {
                                      // A new buffer for each run puts allocation and zero-filling
                                      // inside zlib's time.
                                      Bytes fresh(data.size());
                                      zlibInflate(theirs6, fresh);
                                  },
                                  5);
        inflateSyncT.add(infSync, data.size());
        const auto def = race([&] { auto v = qor::fw::deflateSync(data); }, [&] { auto v = zlibDeflate(data, 6); }, 5);
        deflateT.add(def, data.size());
        // Writes to a volatile must be kept, so the compiler cannot drop the checksum calls whose
        // results are otherwise unused.
        volatile std::uint32_t sink = 0;
        const auto crc = race([&] { sink = qor::fw::crc32(data); },
                              [&] { sink = static_cast<std::uint32_t>(::crc32(0, data.data(), static_cast<uInt>(data.size()))); }, 15);
        crcT.add(crc, data.size());
        const auto adl = race([&] { sink = qor::fw::adler32(data); },
                              [&] { sink = static_cast<std::uint32_t>(::adler32(1, data.data(), static_cast<uInt>(data.size()))); }, 15);
        adlerT.add(adl, data.size());
        (void)sink;

        char line[512];
        // Millions of bytes, so dividing by a best time in seconds gives MB/s for this corpus
        // alone. The lines after the loop cover both corpora together.
        const double n = static_cast<double>(data.size()) / 1e6;
        std::snprintf(line, sizeof line,
                      "%s: inflate ours=%.0f zlib=%.0f MB/s | inflateSync ours=%.0f zlib+alloc=%.0f MB/s | "
                      "deflate6 ours=%.1f zlib=%.1f MB/s, size ours=%zu zlib=%zu | crc32 ours=%.0f zlib=%.0f MB/s | "
                      "adler32 ours=%.0f zlib=%.0f MB/s",
                      name, n / inf.first, n / inf.second, n / infSync.first, n / infSync.second, n / def.first,
                      n / def.second, ours6.size(), theirs6.size(), n / crc.first, n / crc.second, n / adl.first,
                      n / adl.second);
        detail.push_back(line);
    }

    std::printf("inflate_vs_zlib ratio=%.3f\n", inflateT.ratio());
    std::printf("deflate6_speed_vs_zlib ratio=%.3f\n", deflateT.ratio());
    // A ratio of sizes, so here lower is better: below 1 means our output is smaller.
    std::printf("deflate6_size_vs_zlib ratio=%.4f\n", oursSize / zlibSize);
    std::printf("crc32_vs_zlib ratio=%.3f\n", crcT.ratio());
    std::printf("inflate MB/s: ours=%.0f zlib=%.0f\n", inflateT.oursMBps(), inflateT.theirsMBps());
    std::printf("inflate_sync MB/s: ours=%.0f zlib=%.0f (ratio=%.3f; both allocate their output)\n",
                inflateSyncT.oursMBps(), inflateSyncT.theirsMBps(), inflateSyncT.ratio());
    std::printf("deflate6 MB/s: ours=%.1f zlib=%.1f\n", deflateT.oursMBps(), deflateT.theirsMBps());
    std::printf("crc32 MB/s: ours=%.0f zlib=%.0f\n", crcT.oursMBps(), crcT.theirsMBps());
    std::printf("adler32 MB/s: ours=%.0f zlib=%.0f (ratio=%.3f)\n", adlerT.oursMBps(), adlerT.theirsMBps(), adlerT.ratio());
    for (const auto& line : detail) std::printf("%s\n", line.c_str());
    return 0;
}
#endif  // QOR_HAVE_ZLIB
