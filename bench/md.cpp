// Markdown engine benchmarks.
//
//   bench_md               parse and render a corpus of at least 10 MiB (the
//                          CommonMark and GFM examples and random writer
//                          documents) with this engine and with cmark-gfm's
//                          library, loaded at run time when installed; prints
//                          "md_render_vs_cmark_gfm ratio=R" (our MB/s over
//                          theirs) and the absolute figures.
//   bench_md pathological  times the known pathological inputs at 1x, 10x and
//                          100x size and prints the growth factors; above 200
//                          at 100x is a failure.
#include <dlfcn.h>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "md/md.h"
#include "md/tests/pathological_inputs.h"
#include "md/tests/random_markdown.cpp"
#include "md/tests/spec_examples.cpp"

namespace {

using namespace qor::md;

constexpr std::size_t kCorpusBytes = 10u << 20;

std::string buildCorpus() {
    std::string examples;
    for (const char* file : {"commonmark/spec-tests.json", "gfm/spec-extension-tests.json", "gfm/extensions-tests.json"})
        for (const auto& example : spectest::loadExamples(file)) examples += example.markdown + "\n\n";
    std::mt19937 random(1);
    std::string documents;
    while (documents.size() < (2u << 20)) documents += printMarkdown(*spectest::randomDocument(random)) + "\n";
    std::string corpus;
    while (corpus.size() < kCorpusBytes) corpus += examples + documents;
    return corpus;
}

// Best of `runs`, in seconds.
double bestTime(const std::function<std::size_t()>& run, int runs, std::size_t& outputSize) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        outputSize = run();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

// cmark-gfm's C library, looked up at run time so the benchmark builds without it.
class CmarkGfm {
public:
    CmarkGfm() {
        core_ = dlopen("libcmark-gfm.so.0.29.0.gfm.6", RTLD_NOW | RTLD_GLOBAL);
        extensions_ = dlopen("libcmark-gfm-extensions.so.0.29.0.gfm.6", RTLD_NOW | RTLD_GLOBAL);
        if (!core_ || !extensions_) return;
        load(registerExtensions_, extensions_, "cmark_gfm_core_extensions_ensure_registered");
        load(findExtension_, core_, "cmark_find_syntax_extension");
        load(parserNew_, core_, "cmark_parser_new");
        load(attach_, core_, "cmark_parser_attach_syntax_extension");
        load(feed_, core_, "cmark_parser_feed");
        load(finish_, core_, "cmark_parser_finish");
        load(extensionList_, core_, "cmark_parser_get_syntax_extensions");
        load(render_, core_, "cmark_render_html");
        load(freeNode_, core_, "cmark_node_free");
        load(freeParser_, core_, "cmark_parser_free");
        ready_ = registerExtensions_ && findExtension_ && parserNew_ && attach_ && feed_ && finish_ && extensionList_ &&
                 render_ && freeNode_ && freeParser_;
        if (ready_) registerExtensions_();
    }
    bool ready() const { return ready_; }

    std::string renderHtml(const std::string& markdown) const {
        void* parser = parserNew_(0);
        for (const char* name : {"table", "strikethrough", "autolink", "tasklist", "tagfilter"})
            if (void* extension = findExtension_(name)) attach_(parser, extension);
        feed_(parser, markdown.data(), markdown.size());
        void* document = finish_(parser);
        char* html = render_(document, 0, extensionList_(parser));
        std::string out(html);
        std::free(html);
        freeNode_(document);
        freeParser_(parser);
        return out;
    }

private:
    template <class F>
    void load(F& function, void* library, const char* name) {
        function = reinterpret_cast<F>(dlsym(library, name));
    }

    void* core_ = nullptr;
    void* extensions_ = nullptr;
    bool ready_ = false;
    void (*registerExtensions_)() = nullptr;
    void* (*findExtension_)(const char*) = nullptr;
    void* (*parserNew_)(int) = nullptr;
    int (*attach_)(void*, void*) = nullptr;
    void (*feed_)(void*, const char*, std::size_t) = nullptr;
    void* (*finish_)(void*) = nullptr;
    void* (*extensionList_)(void*) = nullptr;
    char* (*render_)(void*, int, void*) = nullptr;
    void (*freeNode_)(void*) = nullptr;
    void (*freeParser_)(void*) = nullptr;
};

int compareWithCmark() {
    const std::string corpus = buildCorpus();
    const double megabytes = static_cast<double>(corpus.size()) / 1e6;
    MdOptions options;
    options.maxDepth = options.maxNodes = options.maxUrlLength = std::nullopt;  // the corpus is one large document
    const auto md = createMd(options);
    std::size_t oursSize = 0, theirsSize = 0;
    const double ours = bestTime([&] { return md->renderHtml(corpus).size(); }, 5, oursSize);
    std::printf("corpus %.1f MB\nours: %.1f MB/s (%zu bytes of HTML)\n", megabytes, megabytes / ours, oursSize);
    const CmarkGfm cmark;
    if (!cmark.ready()) {
        std::printf("cmark-gfm library not found: no comparison\n");
        return 0;
    }
    const double theirs = bestTime([&] { return cmark.renderHtml(corpus).size(); }, 5, theirsSize);
    // Both must have rendered the same corpus: outputs within a few percent of each other.
    if (oursSize * 10 < theirsSize * 9 || theirsSize * 10 < oursSize * 9) {
        std::printf("outputs differ too much in size (%zu against %zu): comparison void\n", oursSize, theirsSize);
        return 1;
    }
    std::printf("md_render_vs_cmark_gfm ratio=%.2f\ncmark-gfm: %.1f MB/s (%zu bytes of HTML)\n", theirs / ours,
                megabytes / theirs, theirsSize);
    return 0;
}

int pathologicalGrowth() {
    // Keep freed memory in the process, so repeated runs time the parser and not page faults.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    constexpr std::size_t kBase = 3000;
    int failures = 0;
    for (const auto& input : spectest::pathologicalInputs()) {
        const double base = spectest::timeParseAndRender(input.build(kBase), 5);
        const double ten = spectest::timeParseAndRender(input.build(kBase * 10), 3);
        const double hundred = spectest::timeParseAndRender(input.build(kBase * 100), 2);
        const double growth = hundred / base;
        failures += growth > 200;
        std::printf("md_pathological %-34s 10x=%.1f 100x=%.1f%s\n", input.name, ten / base, growth, growth > 200 ? " FAIL" : "");
    }
    return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "pathological") == 0) return pathologicalGrowth();
    return compareWithCmark();
}
