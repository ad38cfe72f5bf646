// The main part's tree is by far the largest thing a reading makes, and the
// records read from it need only a few of its elements: unmodelled ones,
// drawings and their text boxes. A record holds such an element as a
// KeptNode, which only a NodeKeeper makes: the keeper copies the element into
// the document the model keeps, so the reader can drop each part's tree as
// soon as its records are made, and no record can point into a dropped tree.
#pragma once

#include "fw/xml.h"

namespace qor::ooxml::docx {

class KeptNode {
public:
    KeptNode() = default;
    // Reads like the element itself.
    operator const fw::xml::Node*() const { return node_; }
    const fw::xml::Node* operator->() const { return node_; }
    const fw::xml::Node& operator*() const { return *node_; }

private:
    friend class NodeKeeper;
    explicit KeptNode(const fw::xml::Node* node) : node_(node) {}
    const fw::xml::Node* node_ = nullptr;
};

class NodeKeeper {
public:
    // Copies elements into `into`. The trees they come from may be let go
    // and their memory reused as soon as their records are read.
    explicit NodeKeeper(fw::xml::Document& into) : into_(&into) {}
    // For elements of a tree the model already keeps whole: they are kept
    // where they are.
    static NodeKeeper inPlace() { return NodeKeeper(); }

    KeptNode keep(const fw::xml::Node* node);
    KeptNode keep(const fw::xml::Node& node) { return keep(&node); }

private:
    NodeKeeper() = default;
    fw::xml::Document* into_ = nullptr;
};

}  // namespace qor::ooxml::docx
