#include "core/md_scan.h"

#include "core/md_node.h"

namespace qor::core {

namespace {

// The scan is the first pass to touch a large IR, whose nodes, members and
// texts are scattered over the heap. Waiting for them one after another
// costs more than the scan's own work, so their memory is asked for ahead,
// in stages: a node's record, then its members, then the texts and child
// lists the members point to.
void prefetch(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

void prefetchRecord(const Json& node) {
    if (node.isObject()) prefetch(&node.asObject());
}

void prefetchMembers(const Json& node) {
    if (node.isObject()) prefetch(node.asObject().data());
}

void prefetchMemberValues(const Json& node) {
    if (!node.isObject()) return;
    for (const auto& member : node.asObject()) {
        const Json& value = member.second;
        if (value.isString()) prefetch(&value.asString());
        else if (value.isArray()) prefetch(&value.asArray());
    }
}

void prefetchChildList(const Json& node) {
    const Json* children = node.isObject() ? node.find("children") : nullptr;
    if (children && children->isArray()) prefetch(children->asArray().data());
}

// Siblings are asked for stage by stage, so that their misses overlap.
void prefetchNodes(const Json::Array& nodes) {
    for (const Json& node : nodes) prefetchRecord(node);
    for (const Json& node : nodes) prefetchMembers(node);
    for (const Json& node : nodes) prefetchMemberValues(node);
}

}  // namespace

// One pass over each node's members: this is the first visit of every
// node, so it reads each member once and compares names only when needed.
void scanTree(const Json& node, TreeScan& scan) {
    if (!node.isObject()) return;
    const Json* children = nullptr;
    for (const auto& [name, value] : node.asObject()) {
        const std::string_view key = name.view();
        if (value.isString()) {
            const std::string& text = value.asString();
            if (!isText(key, "kind")) {
                scan.size += static_cast<std::int64_t>(text.size());
            } else {
                const NodeKind kind = kindNamed(text);
                scan.notes |= kind == NodeKind::Note;
                scan.fields |= kind == NodeKind::Field;
            }
        } else if (!children && isText(key, "children")) {
            children = &value;
        }
    }
    if (children && children->isArray()) {
        const Json::Array& nodes = children->asArray();
        prefetchNodes(nodes);
        for (const Json& child : nodes) scanTree(child, scan);
    }
}

// The blocks after this one are each one stage further along, the nearest
// one the furthest: by the time a block is scanned, its record, members,
// texts and child list have been asked for over the four blocks before.
void scanBlock(std::span<const Json> blocks, std::size_t index, TreeScan& scan) {
    if (index + 4 < blocks.size()) prefetchRecord(blocks[index + 4]);
    if (index + 3 < blocks.size()) prefetchMembers(blocks[index + 3]);
    if (index + 2 < blocks.size()) prefetchMemberValues(blocks[index + 2]);
    if (index + 1 < blocks.size()) prefetchChildList(blocks[index + 1]);
    scanTree(blocks[index], scan);
}

std::int64_t textSize(const Json& node, std::int64_t limit) {
    if (!node.isObject()) return 0;
    std::int64_t size = 0;
    for (const auto& [name, value] : node.asObject()) {
        if (name != "kind" && value.isString()) size += static_cast<std::int64_t>(value.asString().size());
    }
    if (const Json* children = node.find("children"); children && children->isArray()) {
        for (const Json& child : children->asArray()) {
            if (size > limit) break;
            size += textSize(child, limit - size);
        }
    }
    return size;
}

}  // namespace qor::core
