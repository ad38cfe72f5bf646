// The entry-table form of package inputs: repeated [name length: 1 byte]
// [name][data length: 2 bytes LE][data], read into package entries so that
// mutations skip the ZIP layer and reach the XML directly.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ooxml/opc_package.h"

namespace qor::fuzz {

using ooxml::Bytes;

inline std::vector<std::pair<std::string, Bytes>> entryTable(std::span<const std::uint8_t> data) {
    std::vector<std::pair<std::string, Bytes>> entries;
    std::size_t i = 0;
    while (i < data.size()) {
        std::size_t nameSize = data[i++];
        if (data.size() - i < nameSize + 2) break;
        std::string name(reinterpret_cast<const char*>(data.data() + i), nameSize);
        i += nameSize;
        std::size_t dataSize = data[i] | (data[i + 1] << 8);
        i += 2;
        dataSize = std::min(dataSize, data.size() - i);
        entries.emplace_back(std::move(name), Bytes(data.begin() + i, data.begin() + i + dataSize));
        i += dataSize;
    }
    return entries;
}

}  // namespace qor::fuzz
