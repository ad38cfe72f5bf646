// Module definitions of the hashes and ciphers.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "fw/aes.h"
#include "fw/module_runtime.h"
#include "fw/sha256.h"
#include "fw/sha512.h"

namespace qor::fw {

// Instance of `sha256`.
class Sha256Module : public Module {
public:
    Sha256::Digest hash(std::span<const std::uint8_t> bytes) const { return Sha256::hash(bytes); }
    std::string hex(std::span<const std::uint8_t> bytes) const { return sha256Hex(bytes); }
};

// Instances of `sha384` and `sha512`.
class Sha384Module : public Module {
public:
    std::array<std::uint8_t, 48> hash(std::span<const std::uint8_t> bytes) const { return Sha512::hash384(bytes); }
};
class Sha512Module : public Module {
public:
    std::array<std::uint8_t, 64> hash(std::span<const std::uint8_t> bytes) const { return Sha512::hash(bytes); }
};

// Instance of `aes`: the bitsliced cipher for a key (nothing for a bad key size).
class AesModule : public Module {
public:
    std::optional<Aes> fn(std::span<const std::uint8_t> key) const { return Aes::create(key); }
};

// Instance of `cbc`: the mode over whole blocks, without padding.
class CbcModule : public Module {
public:
    std::optional<std::vector<std::uint8_t>> encrypt(const Aes& cipher, std::span<const std::uint8_t> data,
                                                     std::span<const std::uint8_t> iv) const {
        return cbcEncrypt(cipher, data, iv);
    }
    std::optional<std::vector<std::uint8_t>> decrypt(const Aes& cipher, std::span<const std::uint8_t> data,
                                                     std::span<const std::uint8_t> iv) const {
        return cbcDecrypt(cipher, data, iv);
    }
};

// sha256, sha384, sha512, aes and cbc.
std::vector<DefinitionPtr> hashModules();

}  // namespace qor::fw
