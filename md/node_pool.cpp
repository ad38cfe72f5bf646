// The pool behind Node's allocation: blocks of sizeof(Node) cut in order from
// large chunks, and freed blocks recycled through a free list. Nodes may be
// made on one thread and freed on another, so one pool serves the process
// under a lock. When the last node is freed the chunks go back to the general
// allocator: the pool never holds more than the peak of live nodes.
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "md/node.h"

namespace qor::md {

namespace {

class NodePool {
public:
    void* take() {
        std::lock_guard lock(mutex_);
        ++live_;
        if (free_) {
            FreeBlock* block = free_;
            free_ = block->next;
            return block;
        }
        if (unused_ == kBlocksPerChunk) {
            // Left uninitialised: every block is constructed over before use.
            chunks_.emplace_back(new std::byte[kBlock * kBlocksPerChunk]);
            unused_ = 0;
        }
        return chunks_.back().get() + kBlock * unused_++;
    }

    void give(void* pointer) noexcept {
        std::lock_guard lock(mutex_);
        if (--live_ == 0) {
            chunks_.clear();
            free_ = nullptr;
            unused_ = kBlocksPerChunk;
            return;
        }
        auto* block = static_cast<FreeBlock*>(pointer);
        block->next = free_;
        free_ = block;
    }

private:
    struct FreeBlock {
        FreeBlock* next;
    };
    static constexpr std::size_t kBlock = (sizeof(Node) + alignof(Node) - 1) / alignof(Node) * alignof(Node);
    // Under glibc's default threshold for mapping fresh pages per allocation.
    static constexpr std::size_t kBlocksPerChunk = 120 * 1024 / kBlock;

    std::mutex mutex_;
    FreeBlock* free_ = nullptr;
    std::size_t unused_ = kBlocksPerChunk;  // blocks not yet handed out in the newest chunk
    std::size_t live_ = 0;
    std::vector<std::unique_ptr<std::byte[]>> chunks_;
};

// Never destroyed: nodes held by static objects may outlive every other static.
NodePool& pool() {
    static NodePool* const instance = new NodePool;
    return *instance;
}

}  // namespace

void* Node::operator new(std::size_t) { return pool().take(); }

void Node::operator delete(void* block) noexcept { pool().give(block); }

}  // namespace qor::md
