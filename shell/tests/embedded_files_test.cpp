// The embedded table answers every file of the assembled page byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "shell/embedded_files.h"

namespace {

using namespace qor::shell;
namespace fs = std::filesystem;

// Compares the page folder with the table in both directions: each file on disk must be served
// with the same bytes, and the counts must agree, so an entry left over from a deleted file fails
// the test as well.
TEST(EmbeddedFiles, AnswerEveryFileOfThePageByteForByte) {
    std::size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(QOR_APP_DIR)) {
        if (!entry.is_regular_file()) continue;
        ++count;
        // Builds the path in the table's form, with forward slashes and a leading one: src/main.js
        // under the folder becomes "/src/main.js".
        const std::string path = "/" + fs::relative(entry.path(), QOR_APP_DIR).generic_string();
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto served = readEmbeddedFile(path);
        // ASSERT ends the test here, because the next line dereferences the optional.
        ASSERT_TRUE(served) << path;
        // Comparing inside EXPECT_TRUE makes a mismatch report the path and not the files' bytes.
        EXPECT_TRUE(*served == expected) << path;
    }
    EXPECT_EQ(count, embeddedFiles().size());
    EXPECT_EQ(readEmbeddedFile("/"), readEmbeddedFile("/index.html"));
    EXPECT_EQ(readEmbeddedFile("/index.html?x=1#y"), readEmbeddedFile("/index.html"));
    // Near misses that must stay unknown: a shortened name, a missing leading slash, a path that
    // would need ".." resolved, and a folder. Lookup compares text and normalizes nothing.
    for (const char* missing : {"/nope", "/index.htm", "index.html", "/../index.html", "/src/"})
        EXPECT_FALSE(readEmbeddedFile(missing)) << missing;
}

// Covers the three ways a type is chosen: a listed extension, a name without a dot such as
// LICENSE, and an extension that is not listed.
TEST(EmbeddedFiles, TypesAndHeaders) {
    EXPECT_EQ(mimeTypeOf("/src/core/qor-core-wasm.wasm"), "application/wasm");
    EXPECT_EQ(mimeTypeOf("/src/main.js"), "text/javascript");
    EXPECT_EQ(mimeTypeOf("/index.html"), "text/html");
    EXPECT_EQ(mimeTypeOf("/manifest.webmanifest"), "application/manifest+json");
    EXPECT_EQ(mimeTypeOf("/vendor/fw/LICENSE"), "text/plain");
    EXPECT_EQ(mimeTypeOf("/icons/icon.svg"), "image/svg+xml");
    EXPECT_EQ(mimeTypeOf("/favicon.ico"), "image/x-icon");
    EXPECT_EQ(mimeTypeOf("/x.unknown"), "application/octet-stream");
    // Without 'wasm-unsafe-eval' this script-src would keep the page from compiling its
    // WebAssembly.
    EXPECT_NE(kContentSecurityPolicy.find("script-src 'self' 'wasm-unsafe-eval'"), std::string_view::npos);
    EXPECT_NE(kContentSecurityPolicy.find("frame-ancestors 'none'"), std::string_view::npos);
    EXPECT_TRUE(kPermissionsPolicy.starts_with("camera=()"));
}

}  // namespace
