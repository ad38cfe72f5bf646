// The Markdown engine's module definitions for the module runtime.
//
// mdErrors, mdCommon, mdNode, mdAstWalker, mdAstManipulation, refsLinkRefs,
// blockParser, inlineParserBuilder, inlineParser, renderHtmlMod,
// renderMarkdownMod, secPolicy, sanitize, mdFrontmatter and md (the default
// engine instance, created without options).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fw/module_runtime.h"
#include "md/ast_manipulation.h"
#include "md/block_parser.h"
#include "md/common.h"
#include "md/inline_parser.h"
#include "md/md.h"
#include "md/node.h"
#include "md/render_html.h"
#include "md/sanitize.h"

namespace qor::md {

// Each module instance offers its facility's operations.
struct MdErrorsModule : fw::Module {
    // The md:: prefix matters here and in the wrappers below that share a name with the function
    // they call: unqualified, the name would find the wrapper itself, which would then call itself
    // without end.
    static bool isMdError(const std::exception& e) { return md::isMdError(e); }
};
struct MdCommonModule : fw::Module {
    static std::string escapeHtml(std::string_view s) { return md::escapeHtml(s); }
    static std::string unescapeString(std::string_view s) { return md::unescapeString(s); }
    static std::string normalizeURI(std::string_view s) { return md::normalizeURI(s); }
    static std::string encodeUrl(std::string_view s) { return md::encodeUrl(s); }
};
struct MdNodeModule : fw::Module {
    // Goes through makeNode, so the node is charged to a NodeBudget if one is active on the
    // calling thread.
    static NodePtr create(NodeType type, SourcePos pos = {}) { return makeNode(type, pos); }
};
struct MdAstWalkerModule : fw::Module {
    // The events are all collected before returning and hold plain pointers, so deleting a node
    // while going through the list leaves its later events dangling.
    static std::vector<WalkEvent> walk(Node* root) { return md::walk(root); }
};
struct MdAstManipulationModule : fw::Module {
    // The new node is passed by ownership and has to be moved on, as does the wrapper below.
    static NodePtr replaceNode(Node& node, NodePtr by) { return md::replaceNode(node, std::move(by)); }
    static Node* wrapNode(Node& node, NodePtr wrapper) { return md::wrapNode(node, std::move(wrapper)); }
    static NodePtr flattenNode(Node& node) { return md::flattenNode(node); }
    static Node* findFirst(Node& root, const NodePredicate& p) { return md::findFirst(root, p); }
    static std::vector<Node*> findAll(Node& root, const NodePredicate& p) { return md::findAll(root, p); }
    static NodePtr cloneNode(const Node& node, bool deep) { return md::cloneNode(node, deep); }
};
struct RefsLinkRefsModule : fw::Module {
    static std::string normalizeLabel(std::string_view label) { return md::normalizeLabel(label); }
};
struct BlockParserModule : fw::Module {
    // Block parsing alone: the node budget, the reference data and the limit walk that
    // Md::parseCore adds are not applied here.
    static BlockParseResult parse(std::string_view text, const BlockParseOptions& options) {
        return parseBlocks(text, options);
    }
};
struct InlineParserBuilderModule : fw::Module {
    // The parser holds nothing but its options and its parse is const, so one built here can serve
    // many blocks.
    static InlineParser build(InlineOptions options) { return InlineParser(options); }
};
struct InlineParserModule : fw::Module {
    // Default options mean that extended autolinks are on, while curly quotes, dashes and source
    // positions are off.
    InlineParser parser;  // default options
};
struct RenderHtmlModule : fw::Module {
    // The root is only borrowed, so the caller must keep the tree alive during the call.
    static std::string renderHtml(const Node* root, const HtmlOptions& options) { return md::renderHtml(root, options); }
    static std::string escapeHtml(std::string_view s) { return md::escapeHtml(s); }
    static std::string encodeUrl(std::string_view s) { return md::encodeUrl(s); }
};
struct RenderMarkdownModule : fw::Module {
    static std::string renderMarkdown(const Node& document) { return printMarkdown(document); }
};
struct SecPolicyModule : fw::Module {
    static bool isSafeUrl(std::string_view url, const UrlPolicy& policy = {}) { return md::isSafeUrl(url, policy); }
};
struct SanitizeModule : fw::Module {
    static std::string sanitizeHtml(std::string_view html, const SanitizeOptions& options = {}) {
        return md::sanitizeHtml(html, options);
    }
    // The same check that SecPolicyModule offers, so both modules give the same answer for the
    // same policy.
    static bool isSafeUrl(std::string_view url, const UrlPolicy& policy = {}) { return md::isSafeUrl(url, policy); }
    // Hands out a reference; a caller that wants a changed list has to copy it first.
    static const Allowlist& defaultAllowlist() { return md::defaultAllowlist(); }
};
struct MdFrontmatterModule : fw::Module {
    // Created along with the module but not installed on any engine; that takes a call to Md::use,
    // which ignores a second extension of the same name.
    ExtensionPtr extension = frontMatterExtension();
};

std::vector<fw::DefinitionPtr> mdModules();

}  // namespace qor::md
