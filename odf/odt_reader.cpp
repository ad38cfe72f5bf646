/*
 * Turns an ODF text package into blocks in two phases. The first opens the package and parses the
 * part of content.xml before office:body as a small document of its own, so that a style resolver
 * is ready before the first block is. The second, stored on the document as a closure, streams the
 * body through that resolver, hands each block to a callback, then sorts out the leftover styles
 * and reads headers and footers. readOdtDeferred stops after the first phase, readBody runs the
 * second, and readOdt does both and collects the blocks.
 */
#include "odf/odt_reader.h"

#include <set>
#include <utility>

#include "odf/odf_errors.h"
#include "odf/odf_names.h"

namespace qor::odf {

namespace {

using fw::Json;

// Loose truth of a JSON value: absent, null, false, 0 and "" are false. Arrays and objects count
// as true even when empty.
bool truthy(const Json* value) {
    if (!value) return false;
    if (value->isBool()) return value->asBool();
    if (value->isNumber()) return value->asNumber() != 0;
    if (value->isString()) return !value->asString().empty();
    return !value->isNull();
}

// A null parent gives an empty list, so the result of childNamed can be passed in unchecked.
std::vector<const Node*> elementChildren(const Node* parent) {
    std::vector<const Node*> out;
    if (parent)
        for (const Node* child : parent->children)
            if (child->isElement()) out.push_back(child);
    return out;
}

std::vector<const Node*> fontFacesOf(const Node& root) {
    std::vector<const Node*> faces;
    for (const Node* face : elementChildren(childNamed(root, "office:font-face-decls")))
        if (isNamed(face, "style:font-face")) faces.push_back(face);
    return faces;
}

bool isHeaderOrFooter(const Node* element) {
    for (std::string_view name : {"style:header", "style:header-left", "style:header-first", "style:footer",
                                  "style:footer-left", "style:footer-first"})
        if (isNamed(element, name)) return true;
    return false;
}

// What stays of content.xml's automatic styles once the resolver consumed
// some: the rest, and the font faces a remaining style still names.
void keepUnconsumed(TextDocument& document, const std::vector<const Node*>& automatic,
                    const std::vector<const Node*>& fontFaces, const std::set<std::string, std::less<>>& consumed) {
    // The views point into the style nodes' attributes, so the tree must outlive both sets.
    std::set<std::string_view, std::less<>> namedByConsumed, namedByKept;
    for (const Node* style : automatic) {
        bool isStyle = isNamed(style, "style:style") || isNamed(style, "text:list-style");
        // Other kinds of automatic style, such as number formats, are kept whatever their name.
        bool gone = isStyle && consumed.count(attrOr(*style, "style:name"));
        if (!gone) document.autoStyles.push_back(style);
        if (!isNamed(style, "style:style")) continue;
        if (const Node* props = childNamed(*style, "style:text-properties"))
            if (auto font = attrOf(*props, "style:font-name")) (gone ? namedByConsumed : namedByKept).insert(*font);
    }
    for (const Node* face : fontFaces) {
        std::string_view name = attrOr(*face, "style:name");
        // A face goes only when consumed styles alone name it. One shared with a kept style stays,
        // and so does one that no style here names.
        if (!namedByConsumed.count(name) || namedByKept.count(name)) document.fontFaces.push_back(face);
    }
}

// The offset of content.xml's <office:body> start tag (a child of the root),
// or npos. A small tag scan: comments, CDATA, declarations and quoted
// attribute values are stepped over.
std::size_t bodyOffset(std::string_view text) {
    // Number of elements open at the scan position: 0 before the root, 1 among the root's
    // children.
    std::size_t depth = 0;
    for (std::size_t pos = text.find('<'); pos != std::string_view::npos; pos = text.find('<', pos)) {
        std::string_view rest = text.substr(pos);
        auto skipTo = [&](std::string_view end) {
            std::size_t found = text.find(end, pos);
            return found == std::string_view::npos ? found : found + end.size();
        };
        // Comments and CDATA also begin with "<!", so they are tested first; the general case
        // would stop at a ">" inside them.
        if (rest.starts_with("<!--")) pos = skipTo("-->");
        else if (rest.starts_with("<![CDATA[")) pos = skipTo("]]>");
        else if (rest.starts_with("<?")) pos = skipTo("?>");
        else if (rest.starts_with("<!")) pos = skipTo(">");
        else if (rest.starts_with("</")) {
            // Stays at 0 on a stray end tag, where the unsigned count would otherwise wrap.
            depth -= depth > 0;
            pos = skipTo(">");
        } else {
            std::size_t end = pos + 1;
            // The quote character now open, or 0. A ">" inside an attribute value does not end the
            // tag, and the other kind of quote inside it is plain text.
            char quote = 0;
            for (; end < text.size() && (quote || text[end] != '>'); ++end)
                if (quote ? text[end] == quote : (text[end] == '"' || text[end] == '\''))
                    quote = quote ? 0 : text[end];
            std::size_t nameEnd = pos + 1;
            while (nameEnd < end && text[nameEnd] != ' ' && text[nameEnd] != '/' && text[nameEnd] != '\t' &&
                   text[nameEnd] != '\n' && text[nameEnd] != '\r')
                ++nameEnd;
            // Depth 1 rules out an element of the same name further down.
            if (depth == 1 && text.substr(pos + 1, nameEnd - pos - 1) == "office:body") return pos;
            if (end >= text.size()) return std::string_view::npos;
            // A self-closing tag opens nothing, so the depth stays as it is.
            if (text[end - 1] != '/') ++depth;
            pos = end + 1;
        }
        if (pos == std::string_view::npos) return pos;
    }
    return std::string_view::npos;
}

// What comes before the body (font faces, automatic styles) as a document of
// its own, so that styles resolve while the body streams. Empty when the head
// does not parse: the whole part's parse then reports the fault.
fw::xml::Document contentHead(std::string_view text) {
    std::size_t body = bodyOffset(text);
    if (body == std::string_view::npos) return {};
    std::string head(text.substr(0, body));
    // The end tag appended below has this literal prefix, so a root written with another one gives
    // no head.
    std::size_t rootStart = head.find("<office:document-content");
    if (rootStart == std::string::npos) return {};
    head += "</office:document-content>";
    try {
        return fw::xml::parse(head, {}, ODF_PREFIXES);
    } catch (const fw::XmlParseError&) {
        return {};
    }
}

}  // namespace

// Anything but an object yields the defaults. The named flags must be true or false when present,
// whereas framesInRuns and elementsInRuns accept any value and go by its truthiness.
OdtReadOptions OdtReadOptions::fromJson(const Json& options) {
    OdtReadOptions read;
    if (!options.isObject()) return read;
    // A null slot marks an option whose type is checked but whose value is not stored.
    const struct {
        const char* name;
        bool* slot;
    } flags[] = {{"semanticStyles", &read.semanticStyles},
                 {"headerFooterContent", &read.headerFooterContent},
                 {"textBoxes", &read.textBoxes},
                 {"listStyles", nullptr},
                 {"sectionStyles", nullptr},
                 {"notes", &read.notes}};
    for (const auto& flag : flags) {
        const Json* value = options.find(flag.name);
        if (!value) continue;
        if (!value->isBool())
            throw ContractError(std::string("odt: read opts.") + flag.name + " must be true or false",
                                "odf/contract-error/odt", Json::Object{{"option", flag.name}});
        if (flag.slot) *flag.slot = value->asBool();
    }
    read.framesInRuns = truthy(options.find("framesInRuns"));
    read.elementsInRuns = truthy(options.find("elementsInRuns"));
    // Checked once both are read: {"textBoxes": true} alone fails, and adding "framesInRuns": 1
    // makes it pass.
    if (read.textBoxes && !read.framesInRuns)
        throw ContractError("odt: read opts.textBoxes needs opts.framesInRuns", "odf/contract-error/odt");
    read.limits = PackageLimits::fromOptions(options);
    return read;
}

namespace {

// What reading the body needs, made before it: the reading context and the
// style resolver over the styles that precede the body.
struct BodyReading {
    OdtReadOptions options;
    ReadingContext context;
    std::vector<const Node*> contentFaces;
    // context.resolver points at this object, so the two must live equally long.
    std::unique_ptr<StyleResolver> resolver;

    void read(TextDocument& document, const BlockTaker& take) {
        OpenedDocument& opened = document.opened;
        fw::xml::StreamedChildren streamed{
            "office:text", 2, [&](fw::xml::Document&, std::span<Node* const> ancestors, Node& child) {
                if (isNamed(ancestors[0], "office:document-content") && isNamed(ancestors[1], "office:body"))
                    take(parseBlock(child, context));
            }};
        streamContent(opened, DocumentKind::Text, streamed);
        // Must follow the streaming, since parsing the blocks is what marks styles as consumed.
        keepUnconsumed(document, document.automaticStyles, contentFaces, resolver->consumed());

        const Styles* styles = opened.styles ? &*opened.styles : nullptr;
        if (options.headerFooterContent && styles) {
            // Headers and footers come from styles.xml, so their style names resolve against its
            // automatic styles, not those of content.xml. A separate resolver also keeps their use
            // out of the consumed set above.
            StyleResolver stylesOnly(styles->automaticStyles, styles->fontFaces, styles->styles, options.semanticStyles);
            ReadingContext regionContext = context;
            regionContext.resolver = &stylesOnly;
            regionContext.keep = nullptr;  // the styles tree stays
            for (const Node* master : styles->masterStyles)
                for (const Node* region : master->children)
                    if (isHeaderOrFooter(region))
                        document.headersAndFooters.push_back(parseBody(*region, regionContext));
        }

        // Only the records remain.
        releaseContent(opened);
    }
};

}  // namespace

// Until readBody has run, the leftover styles, font faces, headers and footers are not filled in.
std::unique_ptr<TextDocument> readOdtDeferred(std::span<const std::uint8_t> bytes, const OdtReadOptions& options) {
    auto document = std::make_unique<TextDocument>();
    document->opened = openPackageAs(bytes, DocumentKind::Text, options.limits);
    OpenedDocument& opened = document->opened;
    const Styles* styles = opened.styles ? &*opened.styles : nullptr;
    static const std::vector<const Node*> none;

    // Shared because the closure below goes into a copyable function object and must keep the
    // resolver and context alive until the body is read.
    auto reading = std::make_shared<BodyReading>();
    reading->options = options;
    ReadingContext& context = reading->context;
    context.elementsInRuns = options.elementsInRuns;
    context.framesInRuns = options.framesInRuns;
    context.textBoxes = options.textBoxes;
    context.notes = options.notes;
    context.listStack = options.semanticStyles;
    // A pointer into the heap-allocated document, so the pending body must be read into this same
    // object.
    context.keep = &document->kept;

    // The body's elements are read as they close, so the styles before the
    // body are parsed first, on their own.
    const std::string_view text = contentText(opened);
    // Stored on the document because the style and font face lists hold plain pointers into this
    // tree.
    document->contentStyles = contentHead(text);
    if (const Node* root = document->contentStyles.root()) {
        document->automaticStyles = elementChildren(childNamed(*root, "office:automatic-styles"));
        reading->contentFaces = fontFacesOf(*root);
    }
    // The resolver sees the faces of both parts, while contentFaces stays separate so that only
    // content.xml's own are sorted after the body.
    std::vector<const Node*> allFaces = reading->contentFaces;
    if (styles) allFaces.insert(allFaces.end(), styles->fontFaces.begin(), styles->fontFaces.end());
    reading->resolver = std::make_unique<StyleResolver>(document->automaticStyles, allFaces,
                                                        styles ? styles->styles : none, options.semanticStyles);
    context.resolver = reading->resolver.get();
    document->pendingBody = [reading](TextDocument& read, const BlockTaker& take) { reading->read(read, take); };
    return document;
}

std::unique_ptr<TextDocument> readOdt(std::span<const std::uint8_t> bytes, const OdtReadOptions& options) {
    auto document = readOdtDeferred(bytes, options);
    readBody(*document, [&](Block&& block) { document->body.push_back(std::move(block)); });
    return document;
}

// Hands over the blocks once, from the pending stream or from those already collected. Both
// sources are emptied before the first block is taken, so a second call yields nothing, even after
// a failure.
void readBody(TextDocument& document, const BlockTaker& take) {
    if (auto pending = std::exchange(document.pendingBody, nullptr)) {
        pending(document, take);
        return;
    }
    Blocks body = std::exchange(document.body, {});
    for (Block& block : body) {
        Block taken = std::move(block);  // freed once taken
        take(std::move(taken));
    }
}

}  // namespace qor::odf
