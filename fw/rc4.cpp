/*
 * Mixes the key into a permutation of the 256 byte values, then walks it to make a key stream
 * XORed over data in place.
 */
#include "fw/rc4.h"

#include <utility>

namespace qor::fw {

Rc4::Rc4(std::span<const std::uint8_t> key) {
    for (int i = 0; i < 256; ++i) s_[i] = static_cast<std::uint8_t>(i);
    // An empty key keeps the identity permutation; going on would take a remainder by zero.
    if (key.empty()) return;
    std::size_t length = key.size() < 256 ? key.size() : 256;
    std::uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        j = static_cast<std::uint8_t>(j + s_[i] + key[i % length]);
        std::swap(s_[i], s_[j]);
    }
}

// Both indices persist between calls, so consecutive calls continue one stream.
void Rc4::apply(std::span<std::uint8_t> data) {
    for (std::uint8_t& b : data) {
        ++i_;
        j_ = static_cast<std::uint8_t>(j_ + s_[i_]);
        std::swap(s_[i_], s_[j_]);
        b ^= s_[static_cast<std::uint8_t>(s_[i_] + s_[j_])];
    }
}

std::vector<std::uint8_t> Rc4::crypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> out(data.begin(), data.end());
    Rc4(key).apply(out);
    return out;
}

}  // namespace qor::fw
