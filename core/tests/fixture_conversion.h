// What the format folders' fixture tests share: converting a committed file
// end to end through the library entry, and the words of a text, for the
// differential checks against what pandoc extracts from the same file.
#pragma once

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdlib.h>
#include <string>
#include <vector>

#include "core/entry.h"

namespace qor::testing {

inline fw::Json::Bytes readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return fw::Json::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file converted by the library entry without front matter; `extra`
// members are added to the request.
inline core::ConversionResult convertFile(const std::filesystem::path& file, fw::Json extra = fw::Json::object()) {
    static fw::ModuleRuntime runtime;
    static bool registered = (core::registerLibrary(runtime), true);
    (void)registered;
    fw::Json request = fw::Json::Object{{"name", file.filename().string()},
                                        {"bytes", fw::Json::binary(readBytes(file))},
                                        {"convertedAt", "2024-01-01T00:00:00.000Z"},
                                        {"opts", fw::Json::Object{{"frontMatter", "none"}}}};
    for (const auto& [key, value] : extra.asObject()) request.set(key, value);
    return runtime.resolveAs<core::RadozModule>("radoz")->toMd(request);
}

// Runs of letters and digits (any non-ASCII byte counts as a letter).
inline std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::string word;
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || u >= 0x80) {
            word += c;
        } else if (!word.empty()) {
            out.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty()) out.push_back(word);
    return out;
}

// What a shell command prints on standard output.
inline std::string commandOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// A fresh folder of its own under the system's temporary one, removed with
// the object: tests that run at the same time never share one.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qor-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::filesystem::filesystem_error("mkdtemp", pattern, {errno, std::generic_category()});
        path = pattern;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace qor::testing
