// Hashes and ciphers of PDF decryption against their published vectors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fw/aes.h"
#include "fw/md5.h"
#include "fw/rc4.h"
#include "fw/sha256.h"
#include "fw/sha512.h"

namespace qor::fw {
namespace {

// Checks digests, RC4 key streams and AES results by turning them into hex text and comparing that
// with fixed expected strings. The two helpers feed the tests: one decodes hex into owned bytes
// for keys, messages and ciphertexts, the other views text as bytes without copying. Decoding
// takes two digits at a time, so "0102030405" gives five bytes and an odd last digit would be
// dropped. The AES tests first assert that a cipher object was created, because they dereference
// it afterwards.
std::vector<std::uint8_t> unhex(std::string_view hex) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}
// The span borrows the text's storage, so the string behind it must outlive the call that reads
// the span. The length comes from the view, which is why the empty string works.
std::span<const std::uint8_t> bytes(std::string_view text) { return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}; }

TEST(Md5, Rfc1321Suite) {
    const std::pair<std::string, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [input, digest] : cases) EXPECT_EQ(toHex(Md5::hash(bytes(input))), digest) << input;
}

TEST(Sha512, Fips180Examples) {
    // At 112 bytes this message still fits one 128-byte SHA-512 block, but the 0x80 marker and the
    // 16-byte length bring it to 129, so the padding spills into a second block.
    const std::string twoBlock =
        "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu";
    struct Case {
        std::string input;
        const char* sha384;
        const char* sha512;
    };
    const Case cases[] = {
        {"abc",
         "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
        {"",
         "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b",
         "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
        {twoBlock,
         "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa91746039",
         "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toHex(Sha512::hash384(bytes(c.input))), c.sha384) << c.input;
        EXPECT_EQ(toHex(Sha512::hash(bytes(c.input))), c.sha512) << c.input;
    }
    // Fed in uneven pieces, the same digest.
    Sha512 pieces;
    // Sixteen updates of 7 bytes make up the 112. As 7 does not divide 128, a partly filled block
    // has to be carried from one update to the next.
    for (std::size_t at = 0; at < twoBlock.size(); at += 7) pieces.update(bytes(std::string_view(twoBlock).substr(at, 7)));
    EXPECT_EQ(toHex(pieces.finalize()), cases[2].sha512);
}

TEST(Rc4, PublishedKeyStreams) {
    struct Case {
        const char* key;
        std::size_t offset;
        const char* stream;
    };
    // RFC 6229: key streams of a 40-bit and a 128-bit key at offsets 0 and 16.
    const Case cases[] = {
        {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
        {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
        {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
    };
    for (const Case& c : cases) {
        // RC4 XORs its key stream into the data, so encrypting zeros yields the stream itself. For
        // offset 16 the buffer holds 32 zeros and the first 16 output bytes are cut off before
        // comparing.
        std::vector<std::uint8_t> zeros(c.offset + 16, 0);
        auto stream = Rc4::crypt(unhex(c.key), zeros);
        EXPECT_EQ(toHex(std::span(stream).subspan(c.offset)), c.stream) << c.key;
    }
    EXPECT_EQ(toHex(Rc4::crypt(bytes("Key"), bytes("Plaintext"))), "bbf316e8d940af0ad3");
}

TEST(Aes, Fips197AndSp80038aVectors) {
    const auto plain = unhex("00112233445566778899aabbccddeeff");
    // One plaintext block under 16, 24 and 32-byte keys, which covers the three AES key sizes with
    // their 10, 12 and 14 rounds.
    const std::pair<const char*, const char*> blocks[] = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const auto& [key, cipher] : blocks) {
        auto aes = Aes::create(unhex(key));
        ASSERT_TRUE(aes);
        Aes::Block in;
        std::copy(plain.begin(), plain.end(), in.begin());
        Aes::Block out = aes->encryptBlock(in);
        EXPECT_EQ(toHex(out), cipher) << key;
        // Decrypts the block just produced, so a wrong encryption shows up here as well as in the
        // comparison above.
        EXPECT_EQ(toHex(aes->decryptBlock(out)), toHex(plain)) << key;
    }
    // SP 800-38A F.2.1 and F.2.5: CBC with AES-128 and AES-256, two blocks.
    const auto iv = unhex("000102030405060708090a0b0c0d0e0f");
    const auto message = unhex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
    const std::pair<const char*, const char*> cbc[] = {
        {"2b7e151628aed2a6abf7158809cf4f3c", "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"},
        {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
         "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"},
    };
    for (const auto& [key, cipher] : cbc) {
        auto aes = Aes::create(unhex(key));
        ASSERT_TRUE(aes);
        // The 32-byte message must give exactly 32 bytes of ciphertext: the expected strings have
        // no room for a padding block.
        EXPECT_EQ(toHex(*cbcEncrypt(*aes, message, iv)), cipher) << key;
        EXPECT_EQ(toHex(*cbcDecrypt(*aes, unhex(cipher), iv)), toHex(message)) << key;
    }
}

TEST(Aes, FourBlockPassesAgreeWithSingleBlocks) {
    // 7 blocks: one full pass of four and a zero-padded pass of three.
    std::vector<std::uint8_t> data(7 * 16);
    // 37 is odd and there are fewer than 256 positions, so the 112 bytes are all different. Blocks
    // written in the wrong order therefore cannot compare equal by chance.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 37 + 11);
    auto aes = Aes::create(unhex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4"));
    ASSERT_TRUE(aes);
    std::vector<std::uint8_t> batched(data.size());
    // The last argument counts blocks, not bytes: 7 here stands for 112 bytes.
    aes->decryptBlocks(data.data(), batched.data(), 7);
    for (std::size_t at = 0; at < data.size(); at += 16) {
        Aes::Block block;
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at), 16, block.begin());
        Aes::Block single = aes->decryptBlock(block);
        EXPECT_TRUE(std::equal(single.begin(), single.end(), batched.begin() + static_cast<std::ptrdiff_t>(at))) << at;
    }
}

TEST(Aes, BadArgumentsGiveNothing) {
    // A key of the wrong length is reported through an empty result, not an exception.
    EXPECT_FALSE(Aes::create(std::vector<std::uint8_t>(15)));
    EXPECT_FALSE(Aes::create(std::vector<std::uint8_t>(512)));
    auto aes = Aes::create(std::vector<std::uint8_t>(16));
    ASSERT_TRUE(aes);
    std::vector<std::uint8_t> iv(16);
    // 17 bytes is not a whole number of 16-byte blocks. The next check has a valid length but an
    // 8-byte IV, so the IV is what gets refused.
    EXPECT_FALSE(cbcDecrypt(*aes, std::vector<std::uint8_t>(17), iv));
    EXPECT_FALSE(cbcDecrypt(*aes, std::vector<std::uint8_t>(16), std::vector<std::uint8_t>(8)));
}

}  // namespace
}  // namespace qor::fw
