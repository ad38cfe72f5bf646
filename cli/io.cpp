#include "cli/io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

namespace qor::cli {

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) throw std::runtime_error("cannot read file: Is a directory");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot read file: ") + std::strerror(errno));
    // Read to the end rather than trusting the size the stream reports: a
    // pipe or a character device such as /dev/stdin has none.
    std::vector<std::uint8_t> bytes;
    if (const auto size = std::filesystem::file_size(path, ec); !ec) bytes.reserve(static_cast<std::size_t>(size));
    char chunk[1 << 16];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
        bytes.insert(bytes.end(), chunk, chunk + in.gcount());
    if (in.bad()) throw std::runtime_error("cannot read file: read error");
    return bytes;
}

void writeFile(const std::string& path, std::string_view content) {
    std::filesystem::path target(path);
    std::error_code ec;
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + path + ": write error");
}

std::string_view bareMessage(std::string_view message) {
    constexpr std::string_view prefix = "radoz: ";
    if (message.starts_with(prefix)) message.remove_prefix(prefix.size());
    return message;
}

void reportError(std::string_view name, std::string_view message) {
    std::string line = "radoz: ";
    if (!name.empty()) line += std::string(name) + ": ";
    line += std::string(bareMessage(message)) + "\n";
    std::cerr << line << std::flush;
}

}  // namespace qor::cli
