// The C functions the page's WebAssembly module exports. Each takes its input
// as UTF-8 JSON and bytes in the module's memory, returns 0 on success or 1 on
// failure, and leaves its output in a buffer that stays valid until the next
// call: the result (JSON text, HTML or ZIP bytes) on success, a JSON record
// { "message", "code" } on failure. No C++ exception crosses this boundary.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/entry.h"
#include "core/text.h"
#include "fw/error.h"
#include "fw/zip.h"
#include "md/md.h"
#include "wasm/page_conversion.h"

namespace {

using qor::fw::Json;

struct Output {
    std::vector<std::uint8_t> main;  // the result, or the failure record
    std::vector<std::uint8_t> blob;  // asset bytes of a conversion, in asset order
};

Output& output() {
    static Output out;
    return out;
}

void setMain(std::string_view text) { output().main.assign(text.begin(), text.end()); }

std::string_view textAt(const char* data, std::size_t length) { return {data, length}; }

// Runs `work` and turns any exception into the failure record.
template <class Work>
int guarded(Work&& work) {
    Output& out = output();
    out.main.clear();
    out.blob.clear();
    Json failure = Json::object();
    try {
        work();
        return 0;
    } catch (const qor::fw::Error& e) {
        failure.set("message", e.what());
        if (!e.code().empty()) failure.set("code", e.code());
    } catch (const std::exception& e) {
        failure.set("message", e.what());
    } catch (...) {
        failure.set("message", "unknown failure");
    }
    out.blob.clear();
    setMain(qor::fw::writeJson(failure));
    return 1;
}

// One runtime with every library module, built on the first conversion.
qor::core::RadozModule& radoz() {
    static qor::fw::ModuleRuntime runtime;
    static std::shared_ptr<qor::core::RadozModule> instance = [] {
        qor::core::registerLibrary(runtime);
        return runtime.resolveAs<qor::core::RadozModule>("radoz");
    }();
    return *instance;
}

// The engine the reading view uses: front matter cut off, the given options
// (the last set is kept, since the page always passes the same).
const qor::md::Md& markdownEngine(std::string_view optionsText) {
    static std::string lastOptions;
    static std::unique_ptr<qor::md::Md> engine;
    if (!engine || optionsText != lastOptions) {
        Json options = optionsText.empty() ? Json::object() : qor::fw::parseJson(optionsText);
        auto fresh = std::make_unique<qor::md::Md>(qor::md::mdOptionsFromJson(options));
        fresh->use(qor::md::frontMatterExtension());
        engine = std::move(fresh);
        lastOptions = std::string(optionsText);
    }
    return *engine;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void* qor_alloc(std::size_t length) { return std::malloc(length ? length : 1); }
EMSCRIPTEN_KEEPALIVE void qor_free(void* pointer) { std::free(pointer); }

EMSCRIPTEN_KEEPALIVE const std::uint8_t* qor_output() { return output().main.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t qor_output_length() { return output().main.size(); }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* qor_blob() { return output().blob.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t qor_blob_length() { return output().blob.size(); }

// Frees the last output.
EMSCRIPTEN_KEEPALIVE void qor_release() {
    Output& out = output();
    std::vector<std::uint8_t>().swap(out.main);
    std::vector<std::uint8_t>().swap(out.blob);
}

EMSCRIPTEN_KEEPALIVE const char* qor_version() { return QOR_VERSION; }

// The page's conversion of one file. Output: the result record (markdown,
// anchors, lossy, losses, assets) as JSON, where an asset with bytes carries
// their `size`; the bytes themselves follow one another in the blob.
EMSCRIPTEN_KEEPALIVE int qor_convert(const char* request, std::size_t requestLength, const std::uint8_t* bytes,
                                     std::size_t length) {
    return guarded([&] {
        Json record = qor::fw::parseJson(textAt(request, requestLength));
        auto result = qor::wasm::convertForPage(radoz(), record, {bytes, length});
        for (const auto& asset : result.assets)
            if (asset.bytes) output().blob.insert(output().blob.end(), asset.bytes->begin(), asset.bytes->end());
        setMain(qor::fw::writeJson(qor::core::toJson(result)));
    });
}

// The formats the page accepts: each format's name, extensions and page
// options, and the request members the page sends with their checks in order.
EMSCRIPTEN_KEEPALIVE int qor_formats() {
    return guarded([] { setMain(qor::fw::writeJson(qor::core::pageFormatsJson())); });
}

// Markdown to HTML with the engine's options record (empty for the defaults).
EMSCRIPTEN_KEEPALIVE int qor_render_html(const char* markdown, std::size_t length, const char* options,
                                         std::size_t optionsLength) {
    return guarded([&] { setMain(markdownEngine(textAt(options, optionsLength)).renderHtml(textAt(markdown, length))); });
}

// A name fit to be one file name and one link segment (the command names its
// files the same way), or `fallback` when nothing of it is left.
EMSCRIPTEN_KEEPALIVE int qor_safe_file_name(const char* name, std::size_t length, const char* fallback,
                                            std::size_t fallbackLength) {
    return guarded([&] { setMain(qor::core::safeFileName(textAt(name, length), textAt(fallback, fallbackLength))); });
}

// A ZIP archive (deflate level 6, the current time) of entries described by a
// JSON list of { "name", "size" }, whose bytes follow one another in `data`.
EMSCRIPTEN_KEEPALIVE int qor_zip(const char* entries, std::size_t entriesLength, const std::uint8_t* data,
                                 std::size_t length) {
    return guarded([&] {
        Json list = qor::fw::parseJson(textAt(entries, entriesLength));
        qor::fw::ZipEntries table;
        std::size_t offset = 0;
        for (const Json& entry : list.asArray()) {
            auto size = static_cast<std::size_t>(entry["size"].asInt());
            if (entry["size"].asInt() < 0 || size > length - offset) throw qor::fw::Error("zip: entry sizes exceed the data");
            table.set(entry["name"].asString(), qor::fw::Bytes(data + offset, data + offset + size));
            offset += size;
        }
        auto archive = qor::fw::zipSync(table);
        output().main = std::move(archive);
    });
}

}  // extern "C"
