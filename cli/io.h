// File and terminal helpers of the `radoz` command.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fw/byte_source.h"

namespace qor::cli {

// Inputs larger than this are refused before they are read whole: no real
// document comes near it, and /dev/zero or a runaway pipe must not eat memory.
inline constexpr std::uint64_t kDefaultMaxInput = std::uint64_t{2} << 30;  // 2 GiB

// The whole file, at most `maxBytes` of it; fails with std::runtime_error
// "cannot read file: REASON" or "input larger than N bytes (--max-input)".
std::vector<std::uint8_t> readFile(const std::string& path, std::uint64_t maxBytes);
// The first line of a password file without its line end ("\n" or "\r\n");
// fails with std::runtime_error "cannot read password file: REASON" or
// "password file: first line longer than N bytes". The password itself
// never appears in a message.
std::string readPasswordFile(const std::string& path);
// The file to be read piece by piece where a reader asks (a pipe or device:
// read whole at once); fails as readFile does. The source keeps the file
// open.
std::shared_ptr<fw::ByteSource> openFileSource(const std::string& path, std::uint64_t maxBytes);
// Writes the file, creating its folder. The content goes to a new file beside
// the target that is then renamed over it, so a link already standing at the
// target is replaced, never followed. Fails with std::runtime_error.
void writeFile(const std::string& path, std::string_view content);
// Writes all of `text` to standard output; fails with std::runtime_error
// "cannot write standard output: REASON" (a full disk, a closed pipe).
void writeStdout(std::string_view text);
// An error message without the leading "radoz: " that the command adds itself.
std::string_view bareMessage(std::string_view message);
// What the user is told of a failure: the library's own message (with its
// code in front when the message does not name its facility:
// "pdf/document/bad-password: the password ..."), or a plain description
// where the standard library's would be meaningless to them.
std::string userMessage(const std::exception& error);
// Prints "radoz: NAME: message" (or "radoz: message" without a name) on stderr
// in one write, so lines of parallel workers never run together.
void reportError(std::string_view name, std::string_view message);

}  // namespace qor::cli
