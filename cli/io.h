// File and terminal helpers of the `radoz` command.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qor::cli {

// The whole file; fails with std::runtime_error "cannot read file: REASON".
std::vector<std::uint8_t> readFile(const std::string& path);
// Writes the file, creating its folder; fails with std::runtime_error.
void writeFile(const std::string& path, std::string_view content);
// An error message without the leading "radoz: " that the command adds itself.
std::string_view bareMessage(std::string_view message);
// Prints "radoz: NAME: message" (or "radoz: message" without a name) on stderr.
void reportError(std::string_view name, std::string_view message);

}  // namespace qor::cli
