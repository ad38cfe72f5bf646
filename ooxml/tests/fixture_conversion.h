// Fixture files of ooxml/tests/fixtures/ converted end to end through the
// library entry, with the front matter left out, and the reference tools
// they are compared with run from the shell.
#pragma once

#include <filesystem>
#include <string>

#include "core/tests/fixture_conversion.h"

namespace qor::ooxml::testing {

using fw::Json;
using qor::testing::readBytes;

inline const std::filesystem::path kFixtures = std::filesystem::path(QOR_SOURCE_DIR) / "ooxml/tests/fixtures";

inline std::string readText(const std::filesystem::path& path) {
    auto bytes = readBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// The standard output of a shell command.
inline std::string run(const std::string& command) { return qor::testing::commandOutput(command); }

inline core::ConversionResult convertFixture(const std::string& name, Json extra = Json::object()) {
    return qor::testing::convertFile(kFixtures / name, std::move(extra));
}

}  // namespace qor::ooxml::testing
