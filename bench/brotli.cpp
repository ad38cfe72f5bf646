// Brotli decoding against the reference library (libbrotlidec), in one
// process on the same streams: this project's sources and a binary corpus
// (this executable and libstdc++), compressed by libbrotlienc at qualities 5
// and 11. Every result is checked against the reference before anything is
// timed; each figure is the best of several interleaved runs.
//
// Prints "brotli_decode_<input>_q<quality>_vs_libbrotli ratio=R" (our
// throughput / theirs), then absolute MB/s of decoded bytes.
#include <cstdio>

#ifndef QOR_HAVE_BROTLI
// Without libbrotli, the program is only this main, which prints a message and returns 1, so a
// build that cannot compare never looks like a finished run. With it, the other main builds two
// inputs of at most 4 MiB, packs each at both qualities and gives the same packed bytes to both
// decoders. A wrong result returns 1 before that stream is timed, and a failed libbrotli call
// aborts. Ratio lines are printed as they are measured, while absolute figures are collected and
// printed last.
int main() {
    std::fprintf(stderr, "bench_brotli: built without libbrotli\n");
    return 1;
}
#else
#include <brotli/decode.h>
#include <brotli/encode.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fw/brotli.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// A file that cannot be opened gives an empty vector, not an error.
Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes sources(std::size_t limit) {
    std::vector<fs::path> files;
    for (const char* dir : {"fw", "core", "md", "ooxml", "cli", "shell", "app/src"})
        for (const auto& e : fs::recursive_directory_iterator(fs::path(QOR_SOURCE_DIR) / dir))
            if (e.is_regular_file()) files.push_back(e.path());
    // Directory iteration has no defined order, so sorting keeps the input the same from run to
    // run.
    std::sort(files.begin(), files.end());
    Bytes all;
    for (const auto& f : files) {
        const Bytes b = readFile(f);
        all.insert(all.end(), b.begin(), b.end());
        // Whole files are appended until the limit is reached, and the resize below then cuts the
        // last one to fit.
        if (all.size() >= limit) break;
    }
    all.resize(std::min(all.size(), limit));
    return all;
}

Bytes binaries(const char* self, std::size_t limit) {
    Bytes all = readFile(self);
    const Bytes lib = readFile("/usr/lib/x86_64-linux-gnu/libstdc++.so.6");
    all.insert(all.end(), lib.begin(), lib.end());
    all.resize(std::min(all.size(), limit));
    return all;
}

Bytes compress(const Bytes& in, int quality) {
    // In: the capacity of the buffer. Out: the packed length, to which the buffer is then shrunk.
    std::size_t size = BrotliEncoderMaxCompressedSize(in.size());
    Bytes out(size);
    if (!BrotliEncoderCompress(quality, 22, BROTLI_MODE_GENERIC, in.size(), in.data(), &size, out.data())) std::abort();
    out.resize(size);
    return out;
}

// `size` must be at least the decoded length, or the decoder reports failure and this aborts. The
// output is allocated on each call, so the timed runs include that cost.
Bytes reference(const Bytes& packed, std::size_t size) {
    Bytes out(size);
    std::size_t got = size;
    if (BrotliDecoderDecompress(packed.size(), packed.data(), &got, out.data()) != BROTLI_DECODER_RESULT_SUCCESS) std::abort();
    out.resize(got);
    return out;
}

template <class F>
double bestSeconds(F&& f) {
    // The start value is longer than any real run, so the first run replaces it.
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        const auto start = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main(int, char** argv) {
    struct Input {
        const char* name;
        Bytes bytes;
    } inputs[] = {{"text", sources(4u << 20)}, {"binary", binaries(argv[0], 4u << 20)}};
    std::vector<std::string> figures;
    for (const Input& input : inputs) {
        for (int quality : {5, 11}) {
            const Bytes packed = compress(input.bytes, quality);
            if (qor::fw::brotliDecode(packed) != input.bytes || reference(packed, input.bytes.size()) != input.bytes) {
                std::fprintf(stderr, "bench_brotli: %s q%d does not round-trip\n", input.name, quality);
                return 1;
            }
            double ours = 1e9, theirs = 1e9;
            // Three rounds of five runs each give 15 runs per decoder, in alternating batches, so
            // a passing load on the machine is less likely to hit one side only.
            for (int round = 0; round < 3; ++round) {
                ours = std::min(ours, bestSeconds([&] { qor::fw::brotliDecode(packed); }));
                theirs = std::min(theirs, bestSeconds([&] { reference(packed, input.bytes.size()); }));
            }
            const double mb = static_cast<double>(input.bytes.size()) / 1e6;
            // Both decode the same bytes, so the throughput ratio is the inverse ratio of times:
            // 0.010 s for ours and 0.008 s for theirs print 0.80.
            std::printf("brotli_decode_%s_q%d_vs_libbrotli ratio=%.2f\n", input.name, quality, theirs / ours);
            figures.push_back(std::string(input.name) + " q" + std::to_string(quality) + ": " +
                              std::to_string(mb / ours) + " MB/s against " + std::to_string(mb / theirs) + " MB/s (" +
                              std::to_string(input.bytes.size()) + " bytes from " + std::to_string(packed.size()) + ")");
        }
    }
    for (const auto& line : figures) std::printf("%s\n", line.c_str());
}
#endif
