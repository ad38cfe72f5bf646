// Inputs known to make Markdown parsers quadratic, shared by the growth test
// and the benchmark: each builder makes the input for a repetition count.
#pragma once

#include <algorithm>
#include <ctime>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "md/md.h"

namespace qor::md::spectest {

// Pairs a printable name with a function that builds hostile Markdown for a repetition count, and
// measures how long the engine takes on such text. A caller walks pathologicalInputs(), builds
// each input at two or more sizes and passes the strings to timeParseAndRender; the ratio of the
// times shows how cost grows. The count is a number of repetitions, not bytes, so a builder's
// output must grow in proportion to it for that ratio to mean anything.
struct PathologicalInput {
    const char* name;
    std::function<std::string(std::size_t)> build;
};

inline std::string repeat(std::string_view piece, std::size_t n) {
    std::string out;
    // The final size is known, so the string is allocated once however large n is.
    out.reserve(piece.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

inline const std::vector<PathologicalInput>& pathologicalInputs() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<PathologicalInput> inputs = {
        {"nested brackets", [](std::size_t n) { return repeat("[", n) + "a" + repeat("]", n); }},
        {"nested emphasis", [](std::size_t n) { return repeat("*a **a ", n) + "b" + repeat(" a** a*", n); }},
        {"runs of *a", [](std::size_t n) { return repeat("*a", n); }},
        {"runs of _a", [](std::size_t n) { return repeat("_a", n); }},
        {"unclosed comments", [](std::size_t n) { return repeat("a <!-- ", n); }},
        {"unclosed processing instructions", [](std::size_t n) { return repeat("a <? ", n); }},
        {"reference definitions", [](std::size_t n) { return repeat("[a]: /u\n", n) + "[a]"; }},
        {"nested block quotes", [](std::size_t n) { return repeat(">", n) + " a\n"; }},
        {"nested lists", [](std::size_t n) { return repeat("- ", n) + "a\n"; }},
        {"blank lines in a list", [](std::size_t n) { return "- " + repeat("- ", 50) + "a\n" + repeat("\n", n); }},
        {"backtick runs", [](std::size_t n) {
             std::string out;
             // Run lengths cycle from 1 to 40, so among the first 40 no two match and none can
             // close another. Those 40 steps make 40 letters and 820 backticks.
             for (std::size_t i = 0; i < n; ++i) out += "a" + std::string(1 + i % 40, '`');
             return out;
         }},
        {"open brackets", [](std::size_t n) { return repeat("[", n); }},
        {"image openers", [](std::size_t n) { return repeat("![", n) + repeat("]", n); }},
        {"links after open brackets", [](std::size_t n) { return repeat("[", n) + repeat("[a](b) ", n); }},
        {"unclosed link destinations", [](std::size_t n) { return repeat("[a](<b ", n); }},
        {"tilde runs", [](std::size_t n) { return repeat("~a ~~b ", n); }},
        {"table rows", [](std::size_t n) { return "| a | b |\n| - | - |\n" + repeat("| c |\n", n); }},
        {"autolink candidates", [](std::size_t n) { return repeat("www.a.b http://a.b a@b.c ", n); }},
        {"entities", [](std::size_t n) { return repeat("&amp &#12 &x ", n); }},
        {"lazy paragraph lines", [](std::size_t n) { return repeat("> a\nb\n", n); }},
    };
    return inputs;
}

inline double processCpuSeconds() {
    // This clock adds up the time of all threads in the process, so work done on another thread
    // during a measurement would be counted too.
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Processor seconds (not wall time: the machine may be shared) to parse and
// render `text` with every limit off, best of `runs`.
inline double timeParseAndRender(const std::string& text, int runs) {
    MdOptions options;
    options.maxDepth = options.maxNodes = options.maxUrlLength = std::nullopt;
    // Created once, outside the timed part, and used for all runs.
    const auto md = createMd(options);
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const double start = processCpuSeconds();
        const std::string html = md->renderHtml(text);
        // The clock is read before html goes out of scope, so freeing the output string is not
        // timed.
        best = std::min(best, processCpuSeconds() - start);
    }
    return best;
}

}  // namespace qor::md::spectest
