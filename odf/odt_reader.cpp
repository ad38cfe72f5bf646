#include "odf/odt_reader.h"

#include <set>

#include "odf/odf_errors.h"
#include "odf/odf_names.h"

namespace qor::odf {

namespace {

using fw::Json;

bool truthy(const Json* value) {
    if (!value) return false;
    if (value->isBool()) return value->asBool();
    if (value->isNumber()) return value->asNumber() != 0;
    if (value->isString()) return !value->asString().empty();
    return !value->isNull();
}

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
    std::set<std::string_view, std::less<>> namedByConsumed, namedByKept;
    for (const Node* style : automatic) {
        bool isStyle = isNamed(style, "style:style") || isNamed(style, "text:list-style");
        bool gone = isStyle && consumed.count(attrOr(*style, "style:name"));
        if (!gone) document.autoStyles.push_back(style);
        if (!isNamed(style, "style:style")) continue;
        if (const Node* props = childNamed(*style, "style:text-properties"))
            if (auto font = attrOf(*props, "style:font-name")) (gone ? namedByConsumed : namedByKept).insert(*font);
    }
    for (const Node* face : fontFaces) {
        std::string_view name = attrOr(*face, "style:name");
        if (!namedByConsumed.count(name) || namedByKept.count(name)) document.fontFaces.push_back(face);
    }
}

}  // namespace

OdtReadOptions OdtReadOptions::fromJson(const Json& options) {
    OdtReadOptions read;
    if (!options.isObject()) return read;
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
    if (read.textBoxes && !read.framesInRuns)
        throw ContractError("odt: read opts.textBoxes needs opts.framesInRuns", "odf/contract-error/odt");
    read.limits = PackageLimits::fromOptions(options);
    return read;
}

std::shared_ptr<TextDocument> readOdt(std::span<const std::uint8_t> bytes, const OdtReadOptions& options) {
    auto document = std::make_shared<TextDocument>();
    document->opened = openDocument(bytes, DocumentKind::Text, options.limits);
    const OpenedDocument& opened = document->opened;
    const Node& root = *opened.content.root();
    const Styles* styles = opened.styles ? &*opened.styles : nullptr;

    std::vector<const Node*> automatic = elementChildren(childNamed(root, "office:automatic-styles"));
    std::vector<const Node*> contentFaces = fontFacesOf(root);
    std::vector<const Node*> allFaces = contentFaces;
    if (styles) allFaces.insert(allFaces.end(), styles->fontFaces.begin(), styles->fontFaces.end());
    static const std::vector<const Node*> none;
    StyleResolver resolver(automatic, allFaces, styles ? styles->styles : none, options.semanticStyles);

    ReadingContext context;
    context.resolver = &resolver;
    context.elementsInRuns = options.elementsInRuns;
    context.framesInRuns = options.framesInRuns;
    context.textBoxes = options.textBoxes;
    context.notes = options.notes;
    context.listStack = options.semanticStyles;
    if (const Node* text = childNamed(*opened.body, "office:text")) document->body = parseBody(*text, context);

    keepUnconsumed(*document, automatic, contentFaces, resolver.consumed());

    if (options.headerFooterContent && styles) {
        StyleResolver stylesOnly(styles->automaticStyles, styles->fontFaces, styles->styles, options.semanticStyles);
        ReadingContext regionContext = context;
        regionContext.resolver = &stylesOnly;
        for (const Node* master : styles->masterStyles)
            for (const Node* region : master->children)
                if (isHeaderOrFooter(region))
                    document->headersAndFooters.push_back(parseBody(*region, regionContext));
    }
    return document;
}

}  // namespace qor::odf
