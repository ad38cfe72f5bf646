// Nodes, documents and the read-only walks over a tree.
#include <cstring>

#include "fw/xml.h"

namespace qor::fw::xml {

std::string_view Node::copy(std::string_view text) {
    if (text.empty()) return {};
    auto* chars = static_cast<char*>(children.arena().allocate(text.size(), 1));
    std::memcpy(chars, text.data(), text.size());
    return {chars, text.size()};
}

std::optional<std::string_view> Node::attr(std::string_view name) const {
    for (const Attr& a : attrs_)
        if (a.name == name) return a.value;
    return std::nullopt;
}

void Node::setAttr(std::string_view name, std::string_view value) {
    for (Attr& a : attrs_) {
        if (a.name == name) {
            a.value = copy(value);
            return;
        }
    }
    const Attr added{copy(name), copy(value)};
    attrs_.insert(children.arena(), attrs_.end(), added);
}

bool Node::removeAttr(std::string_view name) {
    for (auto it = attrs_.begin(); it != attrs_.end(); ++it) {
        if (it->name == name) {
            attrs_.erase(it, it + 1);
            return true;
        }
    }
    return false;
}

Document::Document()
    : arena_(std::make_unique<std::pmr::monotonic_buffer_resource>(4096)), current_(arena_.get()) {}

void Document::useScratch() {
    // The first 64 KiB are the document's own and survive every release, so
    // a stream of small elements never goes back to the allocator.
    constexpr std::size_t kScratchBytes = std::size_t{64} << 10;
    if (!scratch_) {
        scratchBuffer_ = std::make_unique<std::byte[]>(kScratchBytes);
        scratch_ = std::make_unique<std::pmr::monotonic_buffer_resource>(scratchBuffer_.get(), kScratchBytes);
    }
    current_ = scratch_.get();
}

void Document::releaseScratch() {
    scratch_->release();
    current_ = arena_.get();
}

// Nodes are never destroyed one by one: every allocation they make (their
// lists included) comes from the arena, which releases everything at once.
// This also keeps destroying a very deep tree from recursing.
Node* Document::make(NodeType type) {
    void* place = current_->allocate(sizeof(Node), alignof(Node));
    return new (place) Node(type, *current_);
}

char* Document::reserveChars(std::size_t size) { return static_cast<char*>(current_->allocate(size, 1)); }

std::string_view Document::store(std::string_view text) {
    if (text.empty()) return {};
    char* chars = reserveChars(text.size());
    std::memcpy(chars, text.data(), text.size());
    return {chars, text.size()};
}

Node* Document::el(std::string_view name, std::initializer_list<std::pair<std::string_view, std::string_view>> attrs,
                   std::initializer_list<Node*> children) {
    Node* node = make(NodeType::Element);
    node->setName(name);
    for (const auto& [key, value] : attrs) node->setAttr(key, value);
    node->children.assign(children.begin(), children.end());
    return node;
}

Node* Document::text(std::string_view value) {
    Node* node = make(NodeType::Text);
    node->setValue(value);
    return node;
}

Node* Document::copyOf(const Node& node) {
    // Source and copy side by side on a heap stack: trees may nest deeply.
    std::vector<std::pair<const Node*, Node*>> pending;
    auto copyOne = [&](const Node& from) {
        Node* to = make(from.type());
        to->setText(store(from.text()));
        for (const Attr& a : from.attrs()) to->setAttr(a.name, a.value);
        if (!from.children.empty()) pending.emplace_back(&from, to);
        return to;
    };
    Node* top = copyOne(node);
    while (!pending.empty()) {
        auto [from, to] = pending.back();
        pending.pop_back();
        for (const Node* child : from->children) to->children.push_back(copyOne(*child));
    }
    return top;
}

Node* findChild(const Node& element, std::string_view name) {
    for (Node* child : element.children)
        if (child->isElement() && child->name() == name) return child;
    return nullptr;
}

std::vector<Node*> findAll(const Node& element, std::string_view name) {
    std::vector<Node*> found;
    for (Node* child : element.children)
        if (child->isElement() && child->name() == name) found.push_back(child);
    return found;
}

std::string textContent(const Node* node) {
    std::string out;
    if (!node) return out;
    // Depth-first with an explicit stack: children are pushed in reverse so
    // that they come off in document order.
    std::vector<const Node*> pending{node};
    while (!pending.empty()) {
        const Node* current = pending.back();
        pending.pop_back();
        if (current->isText()) {
            out += current->value();
            continue;
        }
        for (auto it = current->children.rbegin(); it != current->children.rend(); ++it) pending.push_back(*it);
    }
    return out;
}

}  // namespace qor::fw::xml
