/*
 * Finds page files in a table linked into the program and names their content types. A request
 * path is cut to its bare form, looked up by binary search and decompressed anew on every call,
 * since nothing is cached. The search holds only while the table is sorted by path in plain byte
 * order.
 */
#include "shell/embedded_files.h"

#include <algorithm>

#include "fw/brotli.h"
#include "shell/build_constants.h"

namespace qor::shell {

extern const EmbeddedFile kAppFiles[];
extern const std::size_t kAppFileCount;

std::span<const EmbeddedFile> embeddedFiles() noexcept { return {kAppFiles, kAppFileCount}; }

std::optional<std::vector<std::uint8_t>> readEmbeddedFile(std::string_view requestPath) {
    // Without either mark the search gives npos and substr keeps the whole path;
    // "/index.html?x=1#y" is cut at the "?" to "/index.html".
    std::string_view path = requestPath.substr(0, requestPath.find_first_of("?#"));
    if (path.empty() || path == "/") path = kApp.entryPage;
    const auto files = embeddedFiles();
    const auto it = std::lower_bound(files.begin(), files.end(), path,
                                     [](const EmbeddedFile& f, std::string_view p) { return f.path < p; });
    // lower_bound stops at the first entry not less than the path, so an unknown path lands on its
    // successor or the end; both cases give nothing.
    if (it == files.end() || it->path != path) return std::nullopt;
    return fw::brotliDecode(it->compressed, {.maxOutput = it->size});
}

// Bare types: WebKit takes the text as the type itself, and every text file
// of the page is UTF-8, which is what the page and its scripts assume.
std::string_view mimeTypeOf(std::string_view path) noexcept {
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".wasm", "application/wasm"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".txt", "text/plain"},
        {".md", "text/markdown"},
        {".woff2", "font/woff2"},
    };
    // Without a slash, npos + 1 wraps to 0 and the whole path is the name. Dropping the folders
    // first keeps a dot in a folder name from starting an extension.
    const std::string_view name = path.substr(path.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return "text/plain";  // LICENSE, NOTICE
    const std::string_view ext = name.substr(dot);
    // The comparison is case-sensitive: ".HTML" matches no entry and gets the fallback type.
    for (const auto& [extension, type] : kTypes)
        if (ext == extension) return type;
    return "application/octet-stream";
}

}  // namespace qor::shell
