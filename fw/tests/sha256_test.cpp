/*
 * Checks SHA-256 in two ways: one-shot hashes against known hex digests, then incremental hashing
 * against the one-shot result. The second test relies on the first, since its expected value comes
 * from the same implementation.
 */
#include "fw/sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qor::fw::Sha256;
using qor::fw::toHex;

struct Vector {
    std::string input;
    std::string digest;
};

// FIPS 180-4 example messages (NIST CSRC examples) and the empty message.
TEST(Sha256, NistExampleVectors) {
    const Vector cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // Failure output is cut to 20 characters so the million-byte message isn't printed whole.
    for (const auto& c : cases) EXPECT_EQ(toHex(Sha256::hash(c.input)), c.digest) << c.input.substr(0, 20);
}

// Feeding the same bytes in pieces of every size across the block boundary
// gives the one-shot digest.
TEST(Sha256, IncrementalUpdatesMatchOneShot) {
    std::string text;
    // The cast keeps the low eight bits, and as 7 is odd, no byte value repeats within 256 steps,
    // so misplaced or repeated input shows.
    for (int i = 0; i < 300; ++i) text += static_cast<char>(i * 7 + 3);
    auto expected = Sha256::hash(text);
    for (std::size_t piece = 1; piece <= 130; ++piece) {
        Sha256 hasher;
        // substr shortens the last piece: at size 130, the 300 bytes arrive as 130, 130 and 40.
        for (std::size_t at = 0; at < text.size(); at += piece) hasher.update(std::string_view(text).substr(at, piece));
        EXPECT_EQ(hasher.finalize(), expected) << piece;
    }
}

}  // namespace
