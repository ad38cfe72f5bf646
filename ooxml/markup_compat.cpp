/*
 * Rewrites an XML tree in place: ignorable attributes and elements go, alternate content gives way
 * to the children of one branch, and texts left side by side are joined.
 * processMarkupCompatibility builds the first set of ignorable prefixes, and Processor::element
 * recurses from the root, handing each level's set down to its children. An element whose children
 * can all stay is walked as it is; otherwise its child list is rebuilt through a stack, so
 * unwrapped content meets the same tests as the children around it.
 */
#include "ooxml/markup_compat.h"

#include <algorithm>
#include <optional>
#include <set>

namespace qor::ooxml {

namespace {

using fw::xml::Node;
using PrefixSet = std::set<std::string, std::less<>>;

// A name without a colon gives an empty view. Callers test for that before they look in the set,
// so an unprefixed name is not taken as ignorable.
std::string_view prefixOf(std::string_view name) {
    auto colon = name.find(':');
    return colon == std::string_view::npos ? std::string_view{} : name.substr(0, colon);
}

// The words are views into `text`, which must outlive them. Leading, trailing and repeated white
// space gives no empty words: " a  b " yields "a" and "b".
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
        std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\n' && text[i] != '\r') ++i;
        if (i > start) out.push_back(text.substr(start, i - start));
    }
    return out;
}

bool contains(const std::vector<std::string>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

class Processor {
public:
    Processor(fw::xml::Document& doc, const MarkupCompatOptions& options) : doc_(doc), options_(options) {}

    // `inherited` holds the ignorable prefixes of the ancestors. Prefixes declared on `el` count
    // for its own attributes and its subtree, not for its siblings. With takeDeclarations off, a
    // declaration is still removed but has no effect.
    void element(Node& el, const PrefixSet& inherited, bool takeDeclarations) {
        // The set is copied only where an element declares prefixes of its own.
        std::optional<PrefixSet> declaredHere;
        if (takeDeclarations) {
            if (auto declared = el.attr("mc:Ignorable")) {
                // Declarations add to the inherited set: with {a} inherited and "b c" declared, b
                // being supported, the set here is {a, c}.
                declaredHere = inherited;
                for (std::string_view prefix : words(*declared))
                    if (!contains(options_.supportedPrefixes, prefix)) declaredHere->emplace(prefix);
            }
        }
        const PrefixSet& ignorable = declaredHere ? *declaredHere : inherited;
        // The names are copied, since the attribute they come from is removed below before the
        // list is used. The list serves this element's child list only and is not handed down.
        std::vector<std::string> processContent;
        if (auto listed = el.attr("mc:ProcessContent"))
            for (std::string_view name : words(*listed)) processContent.emplace_back(name);
        // Collected first, because removing an attribute inside the loop would change the list
        // being walked.
        std::vector<std::string_view> drop;
        for (const auto& attr : el.attrs()) {
            std::string_view name = attr.name;
            if (name == "mc:Ignorable" || name == "mc:PreserveElements" || name == "mc:PreserveAttributes" ||
                name == "mc:MustUnderstand" || name == "mc:ProcessContent" ||
                (!prefixOf(name).empty() && ignorable.count(prefixOf(name))))
                drop.push_back(name);
        }
        for (std::string_view name : drop) el.removeAttr(name);

        // Nearly every element keeps all its children as they are: walk them
        // without rebuilding the list.
        if (std::none_of(el.children.begin(), el.children.end(),
                         [&](const Node* child) { return needsRewrite(*child, ignorable); })) {
            for (Node* child : el.children)
                if (child->isElement()) element(*child, ignorable, takeDeclarations);
            mergeTexts(el);
            return;
        }
        std::vector<Node*> pending(el.children.begin(), el.children.end());
        std::reverse(pending.begin(), pending.end());  // used as a stack, first child on top
        std::vector<Node*> kept;
        // Unwrapped content goes back on the stack, so alternate content or ignorable elements
        // inside it are resolved in turn. Order holds: for A, an alternate choosing B and C, then
        // D, the stack has B, C, D from the top down after the alternate is popped, and A, B, C, D
        // are kept.
        while (!pending.empty()) {
            Node* child = pending.back();
            pending.pop_back();
            if (child->isText()) {
                kept.push_back(child);
            } else if (child->name() == "mc:AlternateContent" && !options_.preserveAlternateContent) {
                pushReversed(pending, chosenContent(*child));
            } else if (contains(options_.keepElements, child->name())) {
                // This test comes before the ignorable one, so a listed element stays even when
                // its prefix is ignorable. Below it the set starts empty and stays so, yet
                // alternate content there is still resolved.
                element(*child, {}, false);
                kept.push_back(child);
            } else if (!prefixOf(child->name()).empty() && ignorable.count(prefixOf(child->name()))) {
                // An ignorable element goes with its whole subtree, unless it is listed: then its
                // element children take its place and its own text is lost.
                if (contains(processContent, child->name())) {
                    std::vector<Node*> inner;
                    for (Node* grandchild : child->children)
                        if (grandchild->isElement()) inner.push_back(grandchild);
                    pushReversed(pending, inner);
                }
            } else {
                element(*child, ignorable, takeDeclarations);
                kept.push_back(child);
            }
        }
        el.children.assign(kept.begin(), kept.end());
        mergeTexts(el);
    }

private:
    // A child that the general loop below would replace, drop or treat apart.
    bool needsRewrite(const Node& child, const PrefixSet& ignorable) const {
        // These tests must cover the branches of the loop in element(). A case handled there but
        // missing here would take the short walk and stay in the tree untouched.
        if (child.isText()) return false;
        if (child.name() == "mc:AlternateContent" && !options_.preserveAlternateContent) return true;
        if (contains(options_.keepElements, child.name())) return true;
        return !prefixOf(child.name()).empty() && ignorable.count(prefixOf(child.name()));
    }

    static void pushReversed(std::vector<Node*>& stack, const std::vector<Node*>& nodes) {
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) stack.push_back(*it);
    }

    // The element children of the first choice whose required prefixes are all
    // supported, else of the fallback, else nothing.
    std::vector<Node*> chosenContent(const Node& alternate) const {
        const Node* chosen = nullptr;
        for (const Node* branch : alternate.children) {
            if (!branch->isElement() || branch->name() != "mc:Choice") continue;
            // All the listed prefixes must be supported. A choice without `Requires` gives no
            // words, and all_of holds for an empty list, so that choice is taken.
            auto requires_ = words(branch->attr("Requires").value_or(""));
            if (std::all_of(requires_.begin(), requires_.end(),
                            [&](std::string_view prefix) { return contains(options_.supportedPrefixes, prefix); })) {
                chosen = branch;
                break;
            }
        }
        if (!chosen) chosen = fw::xml::findChild(alternate, "mc:Fallback");
        std::vector<Node*> out;
        if (chosen)
            for (Node* child : chosen->children)
                if (child->isElement()) out.push_back(child);
        return out;
    }

    // Dropping an element can leave two texts side by side, which readers should see as one. The
    // index stays put after a join, so "a", "b", "c" becomes "ab", "c" and then "abc".
    void mergeTexts(Node& el) {
        auto& children = el.children;
        for (std::size_t i = 0; i + 1 < children.size();) {
            if (children[i]->isText() && children[i + 1]->isText()) {
                std::string joined = std::string(children[i]->value()) + std::string(children[i + 1]->value());
                children[i] = doc_.text(joined);
                children.erase(children.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            } else {
                ++i;
            }
        }
    }

    // Creates the joined text nodes for mergeTexts.
    fw::xml::Document& doc_;
    const MarkupCompatOptions& options_;
};

}  // namespace

void processMarkupCompatibility(fw::xml::Document& doc, Node& root, const MarkupCompatOptions& options) {
    PrefixSet ignorable;
    // A prefix in both option lists counts as supported. The root's own name is not tested, so the
    // root always stays.
    for (const std::string& prefix : options.ignorablePrefixes)
        if (!contains(options.supportedPrefixes, prefix)) ignorable.insert(prefix);
    Processor(doc, options).element(root, ignorable, true);
}

}  // namespace qor::ooxml
