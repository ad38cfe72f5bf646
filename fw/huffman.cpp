#include "fw/huffman.h"

#include <algorithm>
#include <numeric>

#include "fw/bitstream.h"

namespace qor::fw::huffman {

namespace {

struct Leaf {
    std::uint64_t weight;
    int symbol;
};

// Package-merge: optimal lengths with none above `limit`. Each level's list
// holds the leaves merged with the pairs of the level below; the 2n - 2
// lightest items of the top level, expanded, count how often each leaf is
// used, which is its code length.
void packageMerge(const std::vector<Leaf>& leaves, int limit, std::vector<std::uint8_t>& lengths) {
    struct Item {
        std::uint64_t weight;
        int leaf;   // index into leaves, or -1 for a package
        int left;   // for a package: first of its two items in the level below
    };
    const std::size_t n = leaves.size();
    const std::size_t keep = 2 * n - 2;
    std::vector<std::vector<Item>> levels(static_cast<std::size_t>(limit));
    for (std::size_t i = 0; i < n; ++i) levels[0].push_back({leaves[i].weight, static_cast<int>(i), -1});
    for (int level = 1; level < limit; ++level) {
        const auto& below = levels[static_cast<std::size_t>(level - 1)];
        auto& cur = levels[static_cast<std::size_t>(level)];
        std::size_t li = 0, pi = 0;
        const std::size_t packages = below.size() / 2;
        while (cur.size() < keep && (li < n || pi < packages)) {
            const bool takeLeaf =
                pi >= packages || (li < n && leaves[li].weight <= below[2 * pi].weight + below[2 * pi + 1].weight);
            if (takeLeaf) {
                cur.push_back({leaves[li].weight, static_cast<int>(li), -1});
                ++li;
            } else {
                cur.push_back({below[2 * pi].weight + below[2 * pi + 1].weight, -1, static_cast<int>(2 * pi)});
                ++pi;
            }
        }
    }
    std::vector<std::uint32_t> count(n, 0);
    std::vector<std::pair<int, int>> stack;  // (level, index)
    const auto& top = levels.back();
    for (std::size_t i = 0; i < keep && i < top.size(); ++i) stack.push_back({limit - 1, static_cast<int>(i)});
    while (!stack.empty()) {
        auto [level, index] = stack.back();
        stack.pop_back();
        const Item& item = levels[static_cast<std::size_t>(level)][static_cast<std::size_t>(index)];
        if (item.leaf >= 0) {
            ++count[static_cast<std::size_t>(item.leaf)];
        } else {
            stack.push_back({level - 1, item.left});
            stack.push_back({level - 1, item.left + 1});
        }
    }
    for (std::size_t i = 0; i < n; ++i)
        lengths[static_cast<std::size_t>(leaves[i].symbol)] = static_cast<std::uint8_t>(count[i]);
}

}  // namespace

Tree buildTree(std::span<const std::uint32_t> freqs, int maxBits) {
    std::vector<Leaf> leaves;
    int last = -1;
    for (std::size_t i = 0; i < freqs.size(); ++i) {
        if (freqs[i]) {
            leaves.push_back({freqs[i], static_cast<int>(i)});
            last = static_cast<int>(i);
        }
    }
    Tree tree;
    if (leaves.empty()) return tree;
    tree.t.assign(static_cast<std::size_t>(last) + 1, 0);
    if (leaves.size() == 1) {
        tree.t[static_cast<std::size_t>(last)] = 1;
        tree.l = 1;
        return tree;
    }
    std::stable_sort(leaves.begin(), leaves.end(), [](const Leaf& a, const Leaf& b) { return a.weight < b.weight; });

    // Two queues: leaves in sorted order and merged nodes in creation order;
    // the lighter head goes first, the leaf on equal weight.
    const std::size_t n = leaves.size();
    std::vector<std::uint64_t> weight(2 * n - 1);
    std::vector<std::uint32_t> parent(2 * n - 1, 0);
    for (std::size_t i = 0; i < n; ++i) weight[i] = leaves[i].weight;
    std::size_t nextLeaf = 0, nextNode = n, created = n;
    auto take = [&]() {
        if (nextLeaf < n && (nextNode >= created || weight[nextLeaf] <= weight[nextNode])) return nextLeaf++;
        return nextNode++;
    };
    while (created < 2 * n - 1) {
        const std::size_t a = take();
        const std::size_t b = take();
        weight[created] = weight[a] + weight[b];
        parent[a] = parent[b] = static_cast<std::uint32_t>(created);
        ++created;
    }
    std::vector<std::uint32_t> depth(2 * n - 1, 0);
    int longest = 0;
    for (std::size_t i = 2 * n - 1; i-- > 0;) {
        if (i == 2 * n - 2) continue;  // the root
        depth[i] = depth[parent[i]] + 1;
        if (i < n) longest = std::max(longest, static_cast<int>(depth[i]));
    }
    if (longest <= maxBits) {
        for (std::size_t i = 0; i < n; ++i)
            tree.t[static_cast<std::size_t>(leaves[i].symbol)] = static_cast<std::uint8_t>(depth[i]);
        tree.l = longest;
        return tree;
    }
    // n symbols need at least ceil(log2 n) bits whatever the limit says.
    int limit = maxBits;
    while ((std::size_t(1) << limit) < n) ++limit;
    packageMerge(leaves, limit, tree.t);
    tree.l = 0;
    for (auto len : tree.t) tree.l = std::max(tree.l, static_cast<int>(len));
    return tree;
}

std::vector<std::uint16_t> buildMap(std::span<const std::uint8_t> lengths, int maxBits, bool decode) {
    maxBits = std::clamp(maxBits, 0, 15);
    // First code of each length (canonical Huffman codes).
    std::uint32_t count[16] = {};
    for (auto len : lengths)
        if (len && len <= 15) ++count[len];
    std::uint32_t next[16] = {};
    std::uint32_t code = 0;
    for (int bits = 1; bits <= 15; ++bits) {
        code = (code + count[bits - 1]) << 1;
        next[bits] = code;
    }
    next[0] = 0;
    const auto& rev = bitstream::rev();
    if (!decode) {
        std::vector<std::uint16_t> codes(lengths.size(), 0);
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            const unsigned len = lengths[i];
            if (!len || len > 15) continue;
            const std::uint32_t c = next[len]++;
            if (c >= (1u << len)) continue;  // over-subscribed: no room for this code
            codes[i] = static_cast<std::uint16_t>(rev[c] >> (15 - len));
        }
        return codes;
    }
    std::vector<std::uint16_t> table(std::size_t(1) << maxBits, 0);
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        const unsigned len = lengths[i];
        if (!len || len > 15) continue;
        const std::uint32_t c = next[len]++;
        if (static_cast<int>(len) > maxBits || c >= (1u << len)) continue;
        const auto entry = static_cast<std::uint16_t>((i << 4) | len);
        // Every index whose low `len` bits are the reversed code.
        const std::uint32_t start = rev[c] >> (15 - len);
        for (std::uint32_t v = start; v < table.size(); v += 1u << len) table[v] = entry;
    }
    return table;
}

Kraft kraft(std::span<const std::uint8_t> lengths) {
    // Sum of 2^(15 - len) against the whole space 2^15.
    std::uint64_t used = 0;
    for (auto len : lengths)
        if (len && len <= 15) used += std::uint64_t(1) << (15 - len);
    Kraft k;
    k.oversubscribed = used > (1u << 15);
    k.incomplete = used < (1u << 15);
    return k;
}

}  // namespace qor::fw::huffman
