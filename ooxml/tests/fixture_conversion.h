// Fixture files of ooxml/tests/fixtures/ converted end to end through the
// library entry, with the front matter left out, and the reference tools
// they are compared with run from the shell.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/entry.h"

namespace qor::ooxml::testing {

using fw::Json;

inline const std::filesystem::path kFixtures = std::filesystem::path(QOR_SOURCE_DIR) / "ooxml/tests/fixtures";

inline Json::Bytes readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Json::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string readText(const std::filesystem::path& path) {
    auto bytes = readBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// The standard output of a shell command.
inline std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

inline core::ConversionResult convertFixture(const std::string& name, Json extra = Json::object()) {
    static fw::ModuleRuntime runtime;
    static bool registered = (core::registerLibrary(runtime), true);
    (void)registered;
    Json request = Json::Object{{"name", name},
                                {"bytes", Json::binary(readBytes(kFixtures / name))},
                                {"convertedAt", "2024-01-01T00:00:00.000Z"},
                                {"opts", Json::Object{{"frontMatter", "none"}}}};
    for (const auto& [key, value] : extra.asObject()) request.set(key, value);
    return runtime.resolveAs<core::RadozModule>("radoz")->toMd(request);
}

}  // namespace qor::ooxml::testing
