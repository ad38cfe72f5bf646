// A small non-validating XML reader and writer for the parts of office
// packages. Names are kept exactly as written (prefix included) and no
// namespace is resolved; the prolog, comments, processing instructions and
// document type declarations are dropped; only the five predefined entities and
// numeric character references are expanded, and nothing outside the given
// text is ever read.
//
// A parsed tree lives in a Document: every node, name and text is allocated
// from the document's arena and stays valid as long as the document. Nodes are
// mutable in place; names and values are copied into the arena when set, and
// new nodes come from `Document::el` and `Document::text`. A node belongs to the
// document that made it and must only be linked into that document's tree.
//
// Every walk over a tree (parsing, serializing, textContent) keeps its own
// stack on the heap, so nesting depth is bounded by memory, not by the call
// stack.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "fw/error.h"

namespace qor::fw {

// Limits of the parser.
struct XmlLimits {
    std::size_t maxNodes = std::size_t{1} << 24;  // elements and text nodes together (tree memory)
};

// Every parse fault: code "xml/parse-error" and one of the "XML: ..." messages.
class XmlParseError : public Error {
public:
    explicit XmlParseError(const std::string& message) : Error(message, "xml/parse-error") {}
};

namespace xml {

enum class NodeType : std::uint8_t { Element, Text };

struct Attr {
    std::string_view name;   // as written, "xmlns:w" and "r:id" included
    std::string_view value;  // entity-decoded
};

// Storage in a document's arena: a pointer and two 32-bit counts, half the
// size of a vector with its allocator. Growing doubles the storage and leaves
// the old block to the arena, which frees everything at once.
template <class T>
class ArenaArray {
public:
    T* begin() noexcept { return data_; }
    T* end() noexcept { return data_ + size_; }
    const T* begin() const noexcept { return data_; }
    const T* end() const noexcept { return data_ + size_; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    T& operator[](std::size_t i) noexcept { return data_[i]; }
    const T& operator[](std::size_t i) const noexcept { return data_[i]; }

    // Room for `count` more elements.
    void grow(std::pmr::memory_resource& arena, std::size_t count);
    template <class It>
    void assign(std::pmr::memory_resource& arena, It first, It last) {
        size_ = 0;
        grow(arena, static_cast<std::size_t>(std::distance(first, last)));
        for (; first != last; ++first) data_[size_++] = *first;
    }
    T* insert(std::pmr::memory_resource& arena, const T* at, const T& value) {
        const std::size_t index = static_cast<std::size_t>(at - data_);
        grow(arena, 1);
        std::memmove(data_ + index + 1, data_ + index, (size_ - index) * sizeof(T));
        data_[index] = value;
        ++size_;
        return data_ + index;
    }
    T* erase(const T* first, const T* last) noexcept {
        const std::size_t from = static_cast<std::size_t>(first - data_);
        const std::size_t count = static_cast<std::size_t>(last - first);
        if (count == 0) return data_ + from;
        std::memmove(data_ + from, data_ + from + count, (size_ - from - count) * sizeof(T));
        size_ -= static_cast<std::uint32_t>(count);
        return data_ + from;
    }
    void resize(std::size_t size) noexcept { size_ = static_cast<std::uint32_t>(size); }  // shrinking only

private:
    T* data_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 0;
};

template <class T>
void ArenaArray<T>::grow(std::pmr::memory_resource& arena, std::size_t count) {
    static_assert(std::is_trivially_copyable_v<T>);
    const std::size_t needed = std::size_t{size_} + count;
    if (needed <= capacity_) return;
    if (needed > UINT32_MAX) throw std::length_error("xml: more than 2^32 entries in one list");
    const std::size_t capacity = std::min<std::size_t>(std::max<std::size_t>(needed, std::size_t{capacity_} * 2), UINT32_MAX);
    T* data = static_cast<T*>(arena.allocate(capacity * sizeof(T), alignof(T)));
    if (size_) std::memcpy(data, data_, size_ * sizeof(T));
    data_ = data;
    capacity_ = static_cast<std::uint32_t>(capacity);
}

class Node;

// The children of an element, edited like a vector of node pointers.
class NodeList {
public:
    using value_type = Node*;
    using iterator = Node**;
    using const_iterator = Node* const*;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    explicit NodeList(std::pmr::memory_resource& arena) noexcept : arena_(&arena) {}

    iterator begin() noexcept { return items_.begin(); }
    iterator end() noexcept { return items_.end(); }
    const_iterator begin() const noexcept { return items_.begin(); }
    const_iterator end() const noexcept { return items_.end(); }
    reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
    reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }
    std::size_t size() const noexcept { return items_.size(); }
    bool empty() const noexcept { return items_.empty(); }
    Node* operator[](std::size_t i) const noexcept { return items_[i]; }
    Node*& operator[](std::size_t i) noexcept { return items_[i]; }
    Node* front() const noexcept { return items_[0]; }
    Node* back() const noexcept { return items_[items_.size() - 1]; }

    void push_back(Node* node) { items_.insert(*arena_, items_.end(), node); }
    iterator insert(const_iterator at, Node* node) { return items_.insert(*arena_, at, node); }
    iterator erase(const_iterator at) noexcept { return items_.erase(at, at + 1); }
    iterator erase(const_iterator first, const_iterator last) noexcept { return items_.erase(first, last); }
    template <class It>
    void assign(It first, It last) { items_.assign(*arena_, first, last); }
    void clear() noexcept { items_.resize(0); }

    std::pmr::memory_resource& arena() const noexcept { return *arena_; }

private:
    std::pmr::memory_resource* arena_;
    ArenaArray<Node*> items_;
};

class Node {
public:
    Node(NodeType type, std::pmr::memory_resource& arena) noexcept
        : children(arena), textSize_(0), isText_(type == NodeType::Text ? 1 : 0) {}
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    NodeType type() const noexcept { return isText_ ? NodeType::Text : NodeType::Element; }
    bool isElement() const noexcept { return !isText_; }
    bool isText() const noexcept { return isText_; }

    // Element name as written ("w:p"); empty for text nodes.
    std::string_view name() const noexcept { return isElement() ? text() : std::string_view(); }
    void setName(std::string_view name) {
        if (isElement()) setText(copy(name));
    }

    // Decoded text of a text node; empty for elements.
    std::string_view value() const noexcept { return isText() ? text() : std::string_view(); }
    void setValue(std::string_view value) {
        if (isText()) setText(copy(value));
    }

    // Attributes in source order, each name once.
    std::span<const Attr> attrs() const noexcept { return {attrs_.begin(), attrs_.size()}; }
    std::optional<std::string_view> attr(std::string_view name) const;
    // Replaces the value of an existing attribute in place, or appends one.
    void setAttr(std::string_view name, std::string_view value);
    bool removeAttr(std::string_view name);

    // Child elements and texts in document order; edit freely with nodes of the
    // same document.
    NodeList children;

private:
    friend class Parser;
    friend class Document;
    std::string_view copy(std::string_view text);
    std::string_view text() const noexcept { return {textData_, static_cast<std::size_t>(textSize_)}; }
    void setText(std::string_view text) noexcept {
        textData_ = text.data();
        textSize_ = text.size();
    }

    // A node is three words and a half: the children, the attributes, and one
    // text (the name of an element, the value of a text node) whose length
    // shares a word with the node's type.
    ArenaArray<Attr> attrs_;
    const char* textData_ = nullptr;
    std::uint64_t textSize_ : 63;
    std::uint64_t isText_ : 1;
};

class Document {
public:
    Document();
    Document(Document&&) noexcept = default;
    Document& operator=(Document&&) noexcept = default;

    // The root element; null only in a document made empty and given none yet.
    Node* root() const noexcept { return root_; }
    void setRoot(Node* element) noexcept { root_ = element; }

    // New nodes of this document (the design's `el` and `text`).
    Node* el(std::string_view name, std::initializer_list<std::pair<std::string_view, std::string_view>> attrs = {},
             std::initializer_list<Node*> children = {});
    Node* text(std::string_view value);
    // A deep copy, made in this document, of a node of any document.
    Node* copyOf(const Node& node);

private:
    friend class Parser;
    Node* make(NodeType type);
    std::string_view store(std::string_view text);
    char* reserveChars(std::size_t size);
    // While the parser streams an element, the element's nodes come from a
    // scratch arena that is emptied once the element has been handed over.
    void useScratch();
    void releaseScratch();

    std::unique_ptr<std::pmr::monotonic_buffer_resource> arena_;
    std::unique_ptr<std::byte[]> scratchBuffer_;
    std::unique_ptr<std::pmr::monotonic_buffer_resource> scratch_;
    std::pmr::memory_resource* current_;  // where new nodes and texts go
    Node* root_ = nullptr;
};

// A namespace name and the prefix a reader spells it with ("" for none).
struct CanonicalPrefix {
    std::string_view namespaceName;
    std::string_view prefix;
};

// Parses one document. A U+FEFF at the start is skipped; a document in UTF-16
// or declared as ISO-8859-1 or windows-1252 is read as such. With `prefixes`,
// elements and attributes of the listed namespaces are named with the listed
// prefixes, whatever prefix (or default namespace) the document used; their
// end tags still match as written. Throws XmlParseError.
Document parse(std::string_view text, const XmlLimits& limits = {}, std::span<const CanonicalPrefix> prefixes = {});
// The same without a copy of the text: the tree's names and values point into
// `text` wherever no reference had to be expanded, so `text` must outlive the
// document (a package's part bytes, for example).
Document parseInPlace(std::string_view text, const XmlLimits& limits = {},
                      std::span<const CanonicalPrefix> prefixes = {});

// Streaming: the children of one element handed over one at a time instead
// of being linked into the tree.
struct StreamedChildren {
    std::string_view parent;  // the element whose children are streamed, e.g. "w:body"
    std::size_t parentDepth;  // its depth, the root's being 0
    // Called with the document being parsed, the open elements above the
    // child (root first) and each child element as soon as it closes. The
    // child, everything below it and any node made with the document during
    // the call live only until the call returns, so a document of any length
    // is read with the memory of its largest child. Texts between the
    // children stay in the tree.
    std::function<void(Document& document, std::span<Node* const> ancestors, Node& child)> sink;
};
// Parses like parseInPlace, streaming the children of `streamed.parent` at
// `streamed.parentDepth` (every such element) to `streamed.sink`. Limits and
// faults are those of `parse`; a fault found after some children were handed
// over still throws.
Document parseStreaming(std::string_view text, const StreamedChildren& streamed, const XmlLimits& limits = {},
                        std::span<const CanonicalPrefix> prefixes = {});

class Parser;

// parseStreaming over text that arrives in pieces (a part inflated as it is
// read), so that the whole text is never held: each push parses as far as
// the pieces so far allow. The text must be UTF-8 that needs no mending
// (see `readsAsUtf8` in fw/xml_encoding.h); a byte-order mark at its start
// is skipped. Faults are those of parseStreaming, thrown by the push that
// finds them or by `finish`.
class PieceParser {
public:
    explicit PieceParser(const StreamedChildren& streamed, const XmlLimits& limits = {},
                         std::span<const CanonicalPrefix> prefixes = {});
    ~PieceParser();
    PieceParser(const PieceParser&) = delete;
    PieceParser& operator=(const PieceParser&) = delete;

    void push(std::string_view piece);
    // The end of the text: the document, its streamed children left out.
    Document finish();

private:
    std::unique_ptr<Parser> parser_;
    std::string head_;  // the first bytes, until a byte-order mark can be told
    bool started_ = false;
};

// A part's bytes as the text the parsers take; they sort out its encoding.
inline std::string_view bytesAsText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The declaration line, CR LF, then the element.
std::string serialize(const Node& element);
// The node alone, with no white space added anywhere.
std::string serializeNode(const Node& node);

// First child element with exactly this name, or null; all such children. Only
// direct children are searched.
Node* findChild(const Node& element, std::string_view name);
std::vector<Node*> findAll(const Node& element, std::string_view name);

// All text below the node in document order; empty for null.
std::string textContent(const Node* node);
inline std::string textContent(const Node& node) { return textContent(&node); }

// "&", "<", ">" escaped (and the double quote for attribute values).
std::string encodeText(std::string_view text);
std::string encodeAttr(std::string_view text);
// Expands "&amp;" "&lt;" "&gt;" "&quot;" "&apos;" and numeric references to
// scalar values; every other reference stays as written.
std::string decodeEntities(std::string_view text);

}  // namespace xml
}  // namespace qor::fw
