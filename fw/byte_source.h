// Input read piece by piece instead of held whole: a file too large to keep
// in memory, or storage of the caller's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qor::fw {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // The `length` bytes from `offset`; readers never ask past the end. A
    // source that cannot read them throws its own error.
    virtual std::vector<std::uint8_t> read(std::uint64_t offset, std::size_t length) = 0;
};

}  // namespace qor::fw
