/*
 * Reads options records into MdOptions and implements the engine that joins the parsers, the HTML
 * renderer, the sanitizer and the Markdown printer. Parsing goes through parse_, which starts out
 * as parseCore and is wrapped by each extension that calls replaceParse, so rendering from text
 * sees the extensions too. parseCore parses under a node budget, stores the link references in the
 * document's data and then measures the finished tree against the limits. Rendering lays the
 * options of one call over those of the instance. Extensions must be installed before the parse
 * they are meant to affect.
 */
#include "md/md.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "md/block_parser.h"

namespace qor::md {

namespace {

std::optional<std::size_t> limitFrom(const fw::Json& record, const char* key, std::size_t fallback) {
    const fw::Json* value = record.find(key);
    if (!value) return fallback;
    if (value->isString() && value->asString() == "Infinity") return std::nullopt;
    if (!value->isNumber()) return fallback;
    const double n = value->asNumber();
    // Positive infinity has to be handled before the isfinite test, which would send it to the
    // fallback along with NaN.
    if (std::isinf(n) && n > 0) return std::nullopt;
    if (!std::isfinite(n) || n < 0) return fallback;
    // Converting a double that does not fit into size_t is undefined, so huge values leave here.
    // The cast below drops a fraction: 2.7 becomes a limit of 2.
    if (n >= static_cast<double>(std::numeric_limits<std::size_t>::max() / 2)) return std::nullopt;
    return static_cast<std::size_t>(n);
}

// Only a real boolean changes the flag; a missing key, a number or the string "true" leaves the
// default in place.
void readFlag(const fw::Json& record, std::string_view key, bool& flag) {
    if (const auto* v = record.find(key); v && v->isBool()) flag = v->asBool();
}

// Items that are not strings are skipped, and a value that is not an array gives an empty set, not
// an error.
std::set<std::string> stringSet(const fw::Json& list) {
    std::set<std::string> out;
    if (list.isArray())
        for (const auto& item : list.asArray())
            if (item.isString()) out.insert(item.asString());
    return out;
}

SanitizeOptions sanitizeOptionsFromJson(const fw::Json& record) {
    SanitizeOptions options;
    // A present key replaces the default even when its value is not an array; the result is then
    // an empty set. The attribute table and the schemes below keep their defaults when the type is
    // wrong.
    if (const auto* tags = record.find("allowedTags")) options.allowedTags = stringSet(*tags);
    if (const auto* attrs = record.find("allowedAttributes"); attrs && attrs->isObject()) {
        // Built aside and assigned whole, so elements the record does not name are not filled in
        // from the defaults.
        std::map<std::string, std::set<std::string>> table;
        for (const auto& [element, names] : attrs->asObject()) table[element.str()] = stringSet(names);
        options.allowedAttributes = std::move(table);
    }
    readFlag(record, "dropDangerousContent", options.dropDangerousContent);
    readFlag(record, "allowDataImage", options.allowDataImage);
    if (const auto* schemes = record.find("allowedSchemes"); schemes && schemes->isArray()) {
        // The record's schemes replace the default ones instead of adding to them. Passing through
        // a set sorts them and drops repeats: "https", "http", "https" ends as "http", "https".
        options.allowedSchemes.clear();
        for (const auto& s : stringSet(*schemes)) options.allowedSchemes.push_back(s);
    }
    return options;
}

}  // namespace

MdOptions mdOptionsFromJson(const fw::Json& record) {
    MdOptions options;
    options.maxDepth = limitFrom(record, "maxDepth", kDefaultMaxDepth);
    options.maxNodes = limitFrom(record, "maxNodes", kDefaultMaxNodes);
    options.maxUrlLength = limitFrom(record, "maxUrlLength", kDefaultMaxUrlLength);
    options.maxTablePadding = limitFrom(record, "maxTablePadding", kDefaultMaxTablePadding);
    readFlag(record, "footnotes", options.footnotes);
    readFlag(record, "smart", options.inlines.smart);
    readFlag(record, "smartDashes", options.inlines.smartDashes);
    readFlag(record, "extendedAutolinks", options.inlines.extendedAutolinks);
    readFlag(record, "sourcepos", options.inlines.sourcepos);
    readFlag(record, "safe", options.html.safe);
    readFlag(record, "allowDataImage", options.html.allowDataImage);
    readFlag(record, "disallowedRawHtml", options.html.disallowedRawHtml);
    readFlag(record, "sanitize", options.sanitize);
    if (const auto* softbreak = record.find("softbreak"); softbreak && softbreak->isString())
        options.html.softbreak = softbreak->asString();
    if (const auto* opts = record.find("sanitizeOpts")) options.sanitizeOpts = sanitizeOptionsFromJson(*opts);
    // Prints a notice and nothing more: the value of this key is not read, and the other options
    // still apply.
    if (record.find("allowlist"))
        std::fputs("createMd: the `allowlist` option was removed \xE2\x80\x94 pass `sanitizeOpts.allowedTags` / "
                   "`sanitizeOpts.allowedAttributes` instead.\n",
                   stderr);
    return options;
}

// The inline parser is built from options_, not from the parameter, which has been moved from by
// then. This relies on options_ being declared before inlineParser_ in the class.
Md::Md(MdOptions options)
    : options_(std::move(options)), inlineParser_(options_.inlines),
      parse_([this](std::string_view text) { return parseCore(text); }) {
    flags_.footnotes = options_.footnotes;
}

NodePtr Md::parseCore(std::string_view text) const {
    BlockParseOptions blockOptions;
    blockOptions.maxDepth = options_.maxDepth;
    blockOptions.footnotes = options_.footnotes;
    // flags_ is read when the parse runs, so math spans switched on by a later use() take effect
    // without rebuilding anything.
    blockOptions.inlineParser = [this](Node& block, const RefMap& refmap) { inlineParser_.parse(block, refmap, flags_); };
    // Nodes made beyond a few times the limit cannot all be merged away: stop
    // there rather than after building the whole tree.
    std::optional<NodeBudget> budget;
    // The budget registers itself for this thread when constructed and is charged by makeNode, so
    // it has to exist before parseBlocks starts and stay alive while it runs.
    if (const auto limit = options_.maxNodes) {
        const std::size_t most = std::numeric_limits<std::size_t>::max();
        // A limit of 100000 allows 400000 nodes to be made. Where the product would overflow, the
        // largest size_t is used instead. The plain limit goes along for the error message.
        budget.emplace(*limit > most / kNodeBudgetFactor ? most : *limit * kNodeBudgetFactor, *limit);
    }
    BlockParseResult result = parseBlocks(text, blockOptions);
    fw::Json::Object refmap;
    refmap.reserve(result.refmap.size());
    for (const auto& [label, ref] : result.refmap.entries())
        refmap.emplace_back(label, fw::Json(fw::Json::Object{{"destination", ref.destination}, {"title", ref.title}}));
    // Assigns data as a whole, so anything an extension wants to keep there has to be added after
    // this parse returns.
    result.document->editExtra().data = fw::Json(fw::Json::Object{{"refmap", fw::Json(std::move(refmap))}});
    checkLimits(*result.document);
    // The move is needed because document is a member of result, not a local variable the return
    // would move by itself.
    return std::move(result.document);
}

// Walks the tree once and checks every limit that is on, stopping at the first one exceeded. The
// document itself counts as a node, so maxNodes 0 rejects even an empty text, and it sits at depth
// 0, so maxDepth 2 accepts a node two levels below it.
void Md::checkLimits(Node& document) const {
    if (!options_.maxDepth && !options_.maxNodes && !options_.maxUrlLength && !options_.maxTablePadding) return;
    std::size_t count = 0, depth = 0, padding = 0;
    Walker walker(&document);
    while (auto event = walker.next()) {
        const Node& node = *event->node;
        const bool container = isContainer(node.type);
        if (!event->entering) {
            // Leave events come for containers only, even empty ones, which pairs each decrement
            // with the increment at the end of the loop.
            --depth;
            continue;
        }
        if (options_.maxNodes && ++count > *options_.maxNodes) limitExceeded("node count", "maxNodes", *options_.maxNodes);
        if (options_.maxDepth && depth > *options_.maxDepth) limitExceeded("nesting depth", "maxDepth", *options_.maxDepth);
        if (options_.maxUrlLength && node.extra().destination.size() > *options_.maxUrlLength)
            limitExceeded("URL length", "maxUrlLength", *options_.maxUrlLength);
        if (options_.maxTablePadding && node.type == NodeType::TableRow && node.parent()) {
            std::size_t cells = 0;
            for (const Node* cell = node.firstChild(); cell; cell = cell->next()) ++cells;
            const std::size_t columns = node.parent()->extra().align.size();
            // The total runs over all tables of the document. A row of 2 cells under 5 columns
            // adds 3; a row with as many cells as columns or more adds nothing, and testing that
            // first keeps the unsigned subtraction from wrapping.
            if (cells < columns && (padding += columns - cells) > *options_.maxTablePadding)
                limitExceeded("table padding", "maxTablePadding", *options_.maxTablePadding);
        }
        if (container) ++depth;
    }
}

// The old operation moves into the new closure, which forms a chain with the latest replacement
// outermost. After A and then B, a parse runs B, whose previous is A, whose previous is parseCore.
void Md::replaceParse(std::function<NodePtr(std::string_view, const ParseFn&)> parse) {
    ParseFn previous = std::move(parse_);
    parse_ = [parse = std::move(parse), previous = std::move(previous)](std::string_view text) {
        return parse(text, previous);
    };
}

std::string Md::render(const Node* document, const RenderOptions& call) const {
    HtmlOptions html = options_.html;
    if (call.safe) html.safe = *call.safe;
    if (call.allowDataImage) html.allowDataImage = *call.allowDataImage;
    if (call.disallowedRawHtml) html.disallowedRawHtml = *call.disallowedRawHtml;
    if (call.softbreak) html.softbreak = *call.softbreak;
    // The md:: prefix selects the free function; unqualified, the name would find the member
    // overloads.
    std::string out = md::renderHtml(document, html);
    // Sanitizing works on the finished HTML. Options given with the call replace the instance's
    // entirely instead of merging, and they have no effect while sanitize is off.
    if (call.sanitize.value_or(options_.sanitize)) out = sanitizeHtml(out, call.sanitizeOpts.value_or(options_.sanitizeOpts));
    return out;
}

std::string Md::renderHtml(std::string_view text, const RenderOptions& call) const {
    const NodePtr document = parse(text);
    return render(document.get(), call);
}

std::string Md::renderHtml(const Node& document, const RenderOptions& call) const { return render(&document, call); }

std::string Md::renderMarkdown(std::string_view text) const { return printMarkdown(*parse(text)); }
std::string Md::renderMarkdown(const Node& document) const { return printMarkdown(document); }

Md& Md::use(const ExtensionPtr& extension) {
    if (!extension) throw ContractError("md.use: extension must be { name, install(md) }", "md/use-bad-extension");
    const std::string name = extension->name();
    // A repeated name returns before flags or hooks are touched, since installing again would wrap
    // parse a second time.
    for (const auto& installed : extensions_)
        if (installed->name() == name) return *this;
    for (const auto& syntax : extension->inlineSyntax())
        if (syntax == "math") flags_.math = true;
    // The extension is listed only once install has returned, so one that throws stays unlisted
    // and a later use() can try it again.
    extension->install(*this);
    extensions_.push_back(extension);
    return *this;
}

std::shared_ptr<Md> createMd(MdOptions options) { return std::make_shared<Md>(std::move(options)); }
std::shared_ptr<Md> createMd(const fw::Json& record) { return createMd(mdOptionsFromJson(record)); }

}  // namespace qor::md
