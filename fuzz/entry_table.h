// An archive's entries written compactly, so that a fuzzer's mutations reach
// the parts themselves rather than a ZIP container's checksums: repeated
// [name length: 1 byte][name][data length: 2 bytes LE][data]. A truncated
// last record keeps what is there.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "fw/zip.h"

namespace qor::fuzzing {

inline std::vector<std::pair<std::string, std::vector<std::uint8_t>>> entryTable(std::span<const std::uint8_t> data) {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> entries;
    std::size_t i = 0;
    while (i < data.size()) {
        std::size_t nameSize = data[i++];
        if (data.size() - i < nameSize + 2) break;
        std::string name(reinterpret_cast<const char*>(data.data() + i), nameSize);
        i += nameSize;
        std::size_t dataSize = data[i] | (data[i + 1] << 8);
        i += 2;
        dataSize = std::min(dataSize, data.size() - i);
        entries.emplace_back(std::move(name), std::vector<std::uint8_t>(data.begin() + i, data.begin() + i + dataSize));
        i += dataSize;
    }
    return entries;
}

// The entries of a table stored (not compressed) into a ZIP archive.
inline std::vector<std::uint8_t> storedArchive(std::span<const std::uint8_t> table) {
    fw::ZipEntries entries;
    for (auto& [name, bytes] : entryTable(table)) entries.set(std::move(name), std::move(bytes));
    return fw::zipSync(entries, {.level = 0});
}

}  // namespace qor::fuzzing
