// The Markdown engine's facade: an instance parses Markdown with limits,
// renders HTML (safe by default) and prints trees back as Markdown.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fw/json.h"
#include "fw/module_runtime.h"
#include "md/errors.h"
#include "md/inline_parser.h"
#include "md/limits.h"
#include "md/node.h"
#include "md/render_html.h"
#include "md/sanitize.h"

namespace qor::md {

struct MdOptions {
    // Limits: nullopt switches one off (infinity in an options record).
    std::optional<std::size_t> maxDepth = kDefaultMaxDepth;
    std::optional<std::size_t> maxNodes = kDefaultMaxNodes;
    std::optional<std::size_t> maxUrlLength = kDefaultMaxUrlLength;
    std::optional<std::size_t> maxTablePadding = kDefaultMaxTablePadding;
    bool footnotes = true;  // GitHub's footnote references and definitions
    InlineOptions inlines;
    HtmlOptions html;  // safe, allowDataImage, softbreak, disallowedRawHtml
    bool sanitize = false;
    SanitizeOptions sanitizeOpts;
};

// Reads an options record (maxDepth, maxNodes, maxUrlLength, maxTablePadding, footnotes, smart,
// smartDashes, extendedAutolinks, sourcepos, safe, allowDataImage, softbreak,
// disallowedRawHtml, sanitize, sanitizeOpts). A limit that is not a finite
// number of at least 0 falls back to its default; "Infinity" or a huge number
// switches it off.
MdOptions mdOptionsFromJson(const fw::Json& record);

// Per-call render options laid over the instance's.
struct RenderOptions {
    std::optional<bool> safe, allowDataImage, disallowedRawHtml, sanitize;
    std::optional<std::string> softbreak;
    std::optional<SanitizeOptions> sanitizeOpts;
};

class Md;
using ParseFn = std::function<NodePtr(std::string_view text)>;

// An extension installs itself on an instance, replacing operations through
// the instance's hooks; "math" in `inlineSyntax` turns on math spans.
class Extension {
public:
    virtual ~Extension() = default;
    virtual std::string name() const = 0;
    virtual std::vector<std::string> inlineSyntax() const { return {}; }
    virtual void install(Md& md) = 0;
};
using ExtensionPtr = std::shared_ptr<Extension>;

class Md : public fw::Module {
public:
    explicit Md(MdOptions options = {});
    Md(const Md&) = delete;  // parse_ refers to this instance
    Md& operator=(const Md&) = delete;

    // Fails with ContractError "md/limit-exceeded" past a limit.
    NodePtr parse(std::string_view text) const { return parse_(text); }
    // Fails with RenderError "md/render-invalid-root" for a null document.
    std::string render(const Node* document, const RenderOptions& call = {}) const;
    std::string renderHtml(std::string_view text, const RenderOptions& call = {}) const;
    std::string renderHtml(const Node& document, const RenderOptions& call = {}) const;
    std::string renderMarkdown(std::string_view text) const;
    std::string renderMarkdown(const Node& document) const;
    // Installs each extension once (by name); a null one fails with ContractError "md/use-bad-extension".
    Md& use(const ExtensionPtr& extension);
    const std::vector<ExtensionPtr>& extensions() const { return extensions_; }
    const MdOptions& options() const { return options_; }

    // The parse without extensions: block and inline parsing, then the limit walk.
    NodePtr parseCore(std::string_view text) const;
    // For extensions: replaces parse; the previous operation is handed to the new one.
    void replaceParse(std::function<NodePtr(std::string_view, const ParseFn& previous)> parse);

private:
    void checkLimits(Node& document) const;

    MdOptions options_;
    InlineParser inlineParser_;
    InlineFlags flags_;
    ParseFn parse_;
    std::vector<ExtensionPtr> extensions_;
};

std::shared_ptr<Md> createMd(MdOptions options = {});
std::shared_ptr<Md> createMd(const fw::Json& record);

// ---- front matter

// A front matter block cut off the start of a text: lang is "yaml", "toml" or "json".
struct FrontMatter {
    std::string lang;
    std::string content;
};
// The front matter at the start of `text` and the offset where the Markdown
// begins, or nothing.
std::optional<std::pair<FrontMatter, std::size_t>> splitFrontMatter(std::string_view text);
// The extension: parse cuts front matter off and stores it in the document's
// data as `frontmatter` ({lang, content}).
ExtensionPtr frontMatterExtension();

// ---- Markdown printer (render_markdown.cpp)

// Prints a tree as Markdown by the printing rules the Markdown writer shares.
std::string printMarkdown(const Node& document);

}  // namespace qor::md
