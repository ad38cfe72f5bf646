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

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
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

enum class NodeType { Element, Text };

struct Attr {
    std::string_view name;   // as written, "xmlns:w" and "r:id" included
    std::string_view value;  // entity-decoded
};

class Node {
public:
    using Allocator = std::pmr::polymorphic_allocator<>;

    Node(NodeType type, Allocator alloc) : children(alloc), type_(type), attrs_(alloc) {}
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    NodeType type() const noexcept { return type_; }
    bool isElement() const noexcept { return type_ == NodeType::Element; }
    bool isText() const noexcept { return type_ == NodeType::Text; }

    // Element name as written ("w:p"); empty for text nodes.
    std::string_view name() const noexcept { return isElement() ? text_ : std::string_view(); }
    void setName(std::string_view name) {
        if (isElement()) text_ = copy(name);
    }

    // Decoded text of a text node; empty for elements.
    std::string_view value() const noexcept { return isText() ? text_ : std::string_view(); }
    void setValue(std::string_view value) {
        if (isText()) text_ = copy(value);
    }

    // Attributes in source order, each name once.
    const std::pmr::vector<Attr>& attrs() const noexcept { return attrs_; }
    std::optional<std::string_view> attr(std::string_view name) const;
    // Replaces the value of an existing attribute in place, or appends one.
    void setAttr(std::string_view name, std::string_view value);
    bool removeAttr(std::string_view name);

    // Child elements and texts in document order; edit freely with nodes of the
    // same document.
    std::pmr::vector<Node*> children;

private:
    friend class Parser;
    std::string_view copy(std::string_view text);

    NodeType type_;
    std::string_view text_;  // the name of an element, the value of a text node
    std::pmr::vector<Attr> attrs_;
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

private:
    friend class Parser;
    Node* make(NodeType type);
    std::string_view store(std::string_view text);
    char* reserveChars(std::size_t size);

    std::unique_ptr<std::pmr::monotonic_buffer_resource> arena_;
    Node* root_ = nullptr;
};

// Parses one document. A U+FEFF at the start is skipped. Throws XmlParseError.
Document parse(std::string_view text, const XmlLimits& limits = {});
// The same without a copy of the text: the tree's names and values point into
// `text` wherever no reference had to be expanded, so `text` must outlive the
// document (a package's part bytes, for example).
Document parseInPlace(std::string_view text, const XmlLimits& limits = {});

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
