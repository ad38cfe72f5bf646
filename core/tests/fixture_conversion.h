// What the format folders' fixture tests share: converting a committed file
// end to end through the library entry, comparing that conversion, which
// streams blocks from the converter to the writer, with a whole one, and
// the words of a text, for the differential checks against what pandoc
// extracts from the same file.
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

#include <gtest/gtest.h>

#include "core/entry.h"
#include "core/md_writer.h"

namespace qor::testing {

inline fw::Json::Bytes readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return fw::Json::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The entry of a runtime holding every library module, made once.
inline core::RadozModule& libraryEntry() {
    static fw::ModuleRuntime runtime;
    static bool registered = (core::registerLibrary(runtime), true);
    (void)registered;
    return *runtime.resolveAs<core::RadozModule>("radoz");
}

// A request to convert `bytes` without front matter; `extra` members are
// added to it.
inline fw::Json conversionRequest(const std::string& name, const fw::Json::Bytes& bytes,
                                  const fw::Json& extra = fw::Json::object()) {
    fw::Json request = fw::Json::Object{{"name", name},
                                        {"bytes", fw::Json::binary(bytes)},
                                        {"convertedAt", "2024-01-01T00:00:00.000Z"},
                                        {"opts", fw::Json::Object{{"frontMatter", "none"}}}};
    for (const auto& [key, value] : extra.asObject()) request.set(key, value);
    return request;
}

// The file converted by the library entry without front matter; `extra`
// members are added to the request.
inline core::ConversionResult convertFile(const std::filesystem::path& file, fw::Json extra = fw::Json::object()) {
    return libraryEntry().toMd(conversionRequest(file.filename().string(), readBytes(file), extra));
}

// A result's Markdown, losses, anchors and assets as one text.
inline std::string describedResult(const core::MarkdownResult& result) {
    std::string out = result.markdown + "\n-- losses\n";
    for (const core::Loss& loss : result.losses) out += loss.code + " " + loss.detail + "\n";
    out += "-- anchors\n";
    for (const core::Anchor& anchor : result.anchors) out += std::to_string(anchor.level) + " " + anchor.anchor + "\n";
    out += "-- assets\n";
    for (const core::Asset& asset : result.assets)
        out += asset.name + " " + std::to_string(asset.bytes ? asset.bytes->size() : 0) + "\n";
    return out;
}

// What a whole conversion gives, described: the model read, then converted,
// then the whole IR written, where the entry's toMd streams its blocks from
// the converter to the writer.
inline std::string describedWholeConversion(const fw::Json& request) {
    core::ReadResult read = libraryEntry().toIr(request);
    fw::Json losses = fw::Json::array();
    for (const core::Loss& loss : read.conversion.losses)
        losses.push(fw::Json::Object{{"code", loss.code}, {"detail", loss.detail}});
    fw::Json opts = request["opts"];
    if (request.has("outputBudget")) opts.set("outputBudget", request["outputBudget"]);
    return describedResult(core::irToMd(read.conversion.ir, fw::Json::Object{{"losses", losses}}, opts));
}

// Each file converted with each set of extra request members, streamed by
// the entry and whole, must give the same result.
inline void expectStreamedAsWhole(const std::vector<std::pair<std::string, fw::Json::Bytes>>& files,
                                  const std::vector<fw::Json>& variants) {
    for (const auto& [name, bytes] : files) {
        for (const fw::Json& variant : variants) {
            fw::Json request = conversionRequest(name, bytes, variant);
            SCOPED_TRACE(name + " " + fw::writeJson(variant));
            EXPECT_EQ(describedResult(libraryEntry().toMd(request).output), describedWholeConversion(request));
        }
    }
}

// The files of a folder that end in `extension`, with their bytes.
inline std::vector<std::pair<std::string, fw::Json::Bytes>> filesEndingIn(const std::filesystem::path& folder,
                                                                         const std::string& extension) {
    std::vector<std::pair<std::string, fw::Json::Bytes>> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == extension) files.emplace_back(entry.path().filename().string(), readBytes(entry.path()));
    return files;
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
