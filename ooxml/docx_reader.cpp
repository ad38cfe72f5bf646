#include "ooxml/docx_reader.h"

#include <functional>
#include <set>
#include <utility>

#include "fw/xml.h"
#include "ooxml/docx_body.h"
#include "ooxml/docx_properties.h"
#include "ooxml/docx_styles.h"
#include "ooxml/markup_compat.h"
#include "ooxml/ooxml_errors.h"
#include "ooxml/ooxml_namespaces.h"
#include "ooxml/ooxml_shared.h"
#include "ooxml/opc_part_reader.h"
#include "ooxml/opc_parts.h"

namespace qor::ooxml::docx {

namespace {

using fw::Json;
using fw::xml::Node;

// An element of the same name and attributes, without children.
Node* standIn(fw::xml::Document& doc, const Node& element) {
    // Children are left out on purpose: the caller attaches the one element being processed, so
    // the copy gives it context without bringing its siblings along.
    Node* copy = doc.el(element.name());
    for (const fw::xml::Attr& attr : element.attrs()) copy->setAttr(attr.name, attr.value);
    return copy;
}

// With extensions "drop" a listed prefix is only ignorable; with "keep" it is in both lists,
// ignorable and supported. For alternate content, "keep" and "choice" set the same flag here, and
// only "fallback" clears it.
MarkupCompatOptions wordCompatibility(const ReadOptions& options) {
    MarkupCompatOptions compat;
    for (std::string_view prefix : WORD_EXTENSION_PREFIXES) {
        compat.ignorablePrefixes.emplace_back(prefix);
        if (options.extensions == "keep") compat.supportedPrefixes.emplace_back(prefix);
    }
    // These two are named whatever `extensions` says, so the default "drop" does not take them out
    // of the list.
    compat.keepElements = {"w15:repeatingSection", "w15:repeatingSectionItem"};
    compat.preserveAlternateContent = options.alternateContent != "fallback";
    return compat;
}

// The package's parts as the DOCX reader needs them: the main part streamed
// into the model, the others parsed into trees the model keeps until their
// records hold copies of what they point at.
class DocxParts {
public:
    // Both `package` and `keptNodes` of the model are dereferenced here, so they must be set
    // before this object is made. The model is held by reference and must outlive it.
    DocxParts(DocxModel& model, const ReadOptions& options)
        : model_(model), parts_(*model.package, options.limits.maxDepth, wordCompatibility(options)),
          keeper_(*model.keptNodes) {}

    // Keeps the elements records point to, as copies in the model.
    NodeKeeper& keeper() { return keeper_; }

    const Bytes* bytes(const std::string& partName) { return parts_.bytes(partName); }

    // The part's root element, or null when the part is missing. XML faults
    // become "docx/invalid-part-xml".
    const Node* root(const std::string& partName) {
        std::shared_ptr<fw::xml::Document> doc;
        try {
            doc = parts_.parse(partName);
        } catch (const fw::XmlParseError& e) {
            // The parser's exception travels along as the cause, and the part name goes into the
            // details, since several parts share this one error code. The main part does not come
            // through here and reports "docx/invalid-xml" instead.
            throw ParseError("docx: failed to parse a part's XML (" + std::string(e.what()) + ")",
                             "docx/invalid-part-xml", Json::Object{{"part", partName}}, std::current_exception());
        }
        if (!doc || !doc->root()) return nullptr;
        // The model takes a share in the document, so the raw root pointer returned below stays
        // valid after the local `doc` goes, until release() is called for it.
        model_.trees.push_back(doc);
        return doc->root();
    }

    // Lets a part's tree go once its records are read.
    void release(const Node* root) {
        // Finds the tree by the identity of its root. Pointers into the tree dangle afterwards
        // unless something else shares it, so whatever a record needs must have gone through the
        // keeper first.
        std::erase_if(model_.trees, [&](const auto& tree) { return tree->root() == root; });
    }

    // Checks the main part's nesting, before anything is read of it.
    void checkMainPart() {
        const std::string& partName = model_.documentPart;
        parts_.guardDepth(partName, *bytes(partName));
    }

    // Reads the main part into the model's body, section properties, body
    // extras and background without ever holding its whole tree: each child
    // of w:body goes through markup compatibility and into blocks as soon as
    // it closes, and only copies of the elements its records point to stay.
    // With `take`, the blocks go to it as they are read instead of into the
    // body.
    void readMainPart(const std::function<void(Body&)>* take = nullptr) {
        const std::string_view text = fw::xml::bytesAsText(*bytes(model_.documentPart));

        BodyParts streamed;
        const Node* streamedBody = nullptr;
        const std::function<void(Body&)>* handOn = nullptr;
        fw::xml::StreamedChildren children{"w:body", 1, [&](fw::xml::Document& doc, std::span<Node* const> ancestors, Node& child) {
            if (streamedBody && streamedBody != ancestors[1]) return;  // only the first body counts
            // Blocks go on as they are read only when no element but a
            // background stands before the body: nothing markup
            // compatibility brings up can then come before it and replace it.
            if (!streamedBody && take && onlyBackgroundsBefore(*ancestors[0], *ancestors[1])) handOn = take;
            streamedBody = ancestors[1];
            // Markup compatibility sees the child where it stands, below
            // stand-ins for its ancestors that carry their attributes.
            Node* root = standIn(doc, *ancestors[0]);
            Node* body = standIn(doc, *ancestors[1]);
            body->children.push_back(&child);
            root->children.push_back(body);
            processMarkupCompatibility(doc, *root, compat());
            addBlocks(*body, streamed, handOn);
        }};
        fw::xml::Document doc;
        try {
            doc = fw::xml::parseStreaming(text, children, {}, OOXML_PREFIXES);
        } catch (const fw::XmlParseError&) {
            throw ParseError("docx: failed to parse document XML", "docx/invalid-xml", {}, std::current_exception());
        }
        Node* document = doc.root();
        if (document) processMarkupCompatibility(doc, *document, compat());
        const Node* body = document ? fw::xml::findChild(*document, "w:body") : nullptr;
        if (!body) throw ParseError("docx: no <w:body> in document", "docx/missing-body");
        // A body that markup compatibility only brought up to its place was
        // read whole; blocks streamed from another body then do not count.
        if (body != streamedBody && !handOn) streamed = {};
        addBlocks(*body, streamed, handOn);
        if (take && !handOn) (*take)(streamed.blocks);
        else model_.body = std::move(streamed.blocks);
        model_.body.shrink_to_fit();
        model_.sectPr = std::move(streamed.sectPr);
        model_.bodyExtras = std::move(streamed.extras);
        model_.background = keeper_.keep(fw::xml::findChild(*document, "w:background"));
    }

    // Called as the last step of reading, so the part reader is asked after the main part and the
    // related parts have gone through it.
    void recordUnmodelled() { model_.unmodelledParts = parts_.unmodelled(); }

private:
    // Gathers results over many addBlocks calls, since a streamed body arrives one child at a
    // time. It is moved into the model only when the parse has succeeded and a body was found.
    struct BodyParts {
        Body blocks;
        std::optional<SectionProps> sectPr;
        RawNodes extras;
    };

    // The blocks and extras of the element children of a processed body;
    // with `take`, the blocks go to it instead.
    void addBlocks(const Node& body, BodyParts& out, const std::function<void(Body&)>* take = nullptr) {
        RawNodes extras;
        Body blocks = parseBlocks(body, keeper_, &extras);
        if (take) (*take)(blocks);
        else for (Block& block : blocks) out.blocks.push_back(std::move(block));
        for (const KeptNode& extra : extras) {
            if (extra->name() == "w:sectPr") out.sectPr = parseSectionProps(*extra, keeper_);
            else out.extras.push_back(extra);
        }
    }

    // Body elements are processed with the part reader's own options, so the main part follows the
    // same rules as the related parts.
    const MarkupCompatOptions& compat() const { return *parts_.compat(); }

    static bool onlyBackgroundsBefore(const Node& document, const Node& body) {
        for (const Node* child : document.children) {
            if (child == &body) break;
            if (child->isElement() && child->name() != "w:background") return false;
        }
        return true;
    }

    DocxModel& model_;
    PartReader parts_;
    NodeKeeper keeper_;
};

// `label` goes into the message and `kind` into the error code. For a footnotes part these are
// "w:footnotes" and "footnotes", which gives the code "docx/footnotes-bad-root".
void expectRoot(const Node& root, std::string_view expected, const std::string& kind, const std::string& label) {
    if (root.name() != expected)
        throw ParseError("docx " + label + ": expected <" + std::string(expected) + ">, got <" +
                             std::string(root.name()) + ">",
                         "docx/" + kind + "-bad-root");
}

// Calls `visit` on every inline item below the blocks, depth first.
template <class Visit>
void forEachInline(Body& blocks, const Visit& visit);

// An item is visited before its children, so a hyperlink is resolved ahead of the runs inside it.
// `visit` gets a mutable reference and may change the item, but must not resize the list being
// walked.
template <class Visit>
void forEachInline(std::vector<Inline>& inlines, const Visit& visit) {
    for (Inline& item : inlines) {
        visit(item);
        forEachInline(item.children, visit);
    }
}

// Covers inlines held directly by a block, blocks nested in it and the cells of its rows. Cells
// hold blocks again, so a picture in a table within a table is reached too.
template <class Visit>
void forEachInline(Body& blocks, const Visit& visit) {
    for (Block& block : blocks) {
        forEachInline(block.inlines, visit);
        forEachInline(block.children, visit);
        for (Row& row : block.rows)
            for (Cell& cell : row.cells) forEachInline(cell.children, visit);
    }
}

// A null part gives a null pointer, which lets callers pass on the result of a lookup untested.
std::shared_ptr<const Bytes> sharedPart(const DocxModel& model, const Bytes* part) {
    if (!part) return nullptr;
    // Shares the package's own bytes instead of copying pictures; the main
    // part, which readDocx lets go, is never shared.
    if (part == model.package->part(model.documentPart)) return std::make_shared<const Bytes>(*part);
    // This pointer shares ownership of the whole package while pointing at one part, so a picture
    // that is still held keeps the package alive.
    return std::shared_ptr<const Bytes>(model.package, part);
}

// Resolves the hyperlinks and pictures of one part's blocks through that
// part's own relationships.
class PartLinks {
public:
    PartLinks(const DocxModel& model, const std::string& partName, DocxParts& parts)
        : model_(model), partName_(partName), parts_(parts) {
        for (const Relationship& rel : model.package->relsOf(partName)) byId_.emplace(rel.id, &rel);
    }

    void link(Body& blocks) {
        forEachInline(blocks, [&](Inline& item) {
            if (item.kind == InlineKind::Hyperlink && item.link && item.link->rId) {
                auto rel = byId_.find(*item.link->rId);
                if (rel != byId_.end() && hasRelType(rel->second->type, "hyperlink")) {
                    item.link->target = &rel->second->target;
                    item.link->external = rel->second->external();
                }
            }
            if (item.kind != InlineKind::Run) return;
            for (RunItem& runItem : item.items)
                if (runItem.kind == RunItemKind::Drawing) linkDrawing(*runItem.drawing);
        });
    }

private:
    void linkDrawing(Drawing& drawing) {
        if (drawing.embedRef) {
            auto rel = byId_.find(*drawing.embedRef);
            if (rel != byId_.end() && !rel->second->external() && hasRelType(rel->second->type, "image")) {
                std::string target = resolveTarget(partName_, rel->second->target);
                if (const Bytes* data = parts_.bytes(target)) {
                    std::string type = model_.package->contentTypes.lookup(target).value_or(sniffImageType(*data));
                    drawing.image = Drawing::Image{sharedPart(model_, data), type, rel->first};
                }
            }
        }
        if (drawing.chartRef) {
            auto rel = byId_.find(*drawing.chartRef);
            if (rel != byId_.end() && hasRelType(rel->second->type, "chart")) drawing.kind = "chart";
        }
    }

    const DocxModel& model_;
    const std::string& partName_;
    DocxParts& parts_;
    std::map<std::string, const Relationship*, std::less<>> byId_;
};

void linkPart(Body& blocks, const std::string& partName, const DocxModel& model, DocxParts& parts) {
    PartLinks(model, partName, parts).link(blocks);
}

std::vector<Note> parseNotes(const Node& root, std::string_view noteElement, NodeKeeper& keep) {
    std::vector<Note> notes;
    for (const Node* child : root.children) {
        if (!child->isElement() || child->name() != noteElement) continue;
        Note note;
        // A missing w:id is read as empty text, which is no integer, so it ends as 0 just like an
        // unreadable one.
        note.id = parseInteger(child->attr("w:id").value_or("")).value_or(0);
        if (auto type = child->attr("w:type")) note.noteType = std::string(*type);
        note.body = parseBlocks(*child, keep);
        notes.push_back(std::move(note));
    }
    return notes;
}

// Dispatches on the relationship type. Hyperlinks are handled before the test for external targets
// because they commonly are external; for the other types an external target is skipped. When two
// relationships name the same kind of single part, such as styles, the later one replaces the
// record of the earlier.
void readRelatedParts(DocxModel& model, DocxParts& parts) {
    const std::string& main = model.documentPart;
    for (const Relationship& rel : model.package->relsOf(main)) {
        const std::string& type = rel.type;
        if (hasRelType(type, "hyperlink")) {
            model.hyperlinks[rel.id] = Hyperlink{rel.target, rel.external()};
            continue;
        }
        if (rel.external()) continue;
        std::string target = resolveTarget(main, rel.target);
        if (hasRelType(type, "image")) {
            const Bytes* data = parts.bytes(target);
            // A picture whose part is missing still gets a record, with null bytes and, unless a
            // content type is declared, an empty type.
            ImagePart image{target, sharedPart(model, data), ""};
            image.contentType = model.package->contentTypes.lookup(target).value_or(data ? sniffImageType(*data) : "");
            model.images[rel.id] = std::move(image);
        } else if (hasRelType(type, "chart")) {
            // Only the names of chart parts that exist are noted; their content is not parsed
            // here.
            if (parts.bytes(target)) model.chartParts.push_back(target);
        } else if (hasRelType(type, "customXml")) {
            if (parts.bytes(target)) model.customXmlParts.push_back(target);
        } else if (hasRelType(type, "styles")) {
            if (const Node* root = parts.root(target)) {
                // The keeper copies the elements that the records point to, which is what allows
                // the tree to be released on the next line.
                model.styles = parseStyles(*root, parts.keeper());
                parts.release(root);
            }
        } else if (hasRelType(type, "numbering")) {
            if (const Node* root = parts.root(target)) {
                model.numbering = parseNumbering(*root, parts.keeper());
                parts.release(root);
            }
        } else if (hasRelType(type, "settings")) {
            if (const Node* root = parts.root(target)) {
                model.settings = parseSettings(*root, parts.keeper());
                parts.release(root);
            }
        } else if (hasRelType(type, "comments")) {
            // The model keeps a plain pointer into this tree, so release() must not be called for
            // it.
            if (const Node* root = parts.root(target)) model.comments = root;
        } else if (hasRelType(type, "footnotes") || hasRelType(type, "endnotes")) {
            bool foot = hasRelType(type, "footnotes");
            const Node* root = parts.root(target);
            if (!root) continue;
            const char* rootName = foot ? "w:footnotes" : "w:endnotes";
            expectRoot(*root, rootName, foot ? "footnotes" : "endnotes", rootName);
            auto notes = parseNotes(*root, foot ? "w:footnote" : "w:endnote", parts.keeper());
            // `target` is passed and not the main part, because the same id, say rId1, can name
            // something else in each part.
            for (Note& note : notes) linkPart(note.body, target, model, parts);
            parts.release(root);
            (foot ? model.footnotes : model.endnotes) = std::move(notes);
        } else if (hasRelType(type, "header") || hasRelType(type, "footer")) {
            bool header = hasRelType(type, "header");
            const Node* root = parts.root(target);
            if (!root) continue;
            std::string kind = header ? "header" : "footer";
            expectRoot(*root, header ? "w:hdr" : "w:ftr", kind, kind);
            HeaderFooter region{kind, parseBlocks(*root, parts.keeper())};
            linkPart(region.body, target, model, parts);
            // Headers and footers are filed under the relationship id, the key by which a section
            // refers to them.
            parts.release(root);
            (header ? model.headers : model.footers)[rel.id] = std::move(region);
        }
    }
}

}  // namespace

// An absent or null option keeps the default; a value of the wrong type or outside the listed
// words throws, so the reader can compare the strings without checking them again.
ReadOptions ReadOptions::fromJson(const Json& options) {
    ReadOptions read;
    read.limits = ArchiveLimits::fromOptions(options);
    if (const Json* alternate = options.find("alternateContent"); alternate && !alternate->isNull()) {
        if (!alternate->isString() || (alternate->asString() != "fallback" && alternate->asString() != "keep" &&
                                       alternate->asString() != "choice"))
            throw ContractError("docx.read: opts.alternateContent must be 'fallback', 'keep' or 'choice'",
                                "docx/invalid-alternate-content");
        read.alternateContent = alternate->asString();
    }
    if (const Json* extensions = options.find("extensions"); extensions && !extensions->isNull()) {
        if (!extensions->isString() || (extensions->asString() != "drop" && extensions->asString() != "keep"))
            throw ContractError("docx.read: opts.extensions must be 'drop' or 'keep'", "docx/invalid-extensions");
        read.extensions = extensions->asString();
    }
    return read;
}

namespace {

// The model of an opened package, its body read now or left to readBody.
std::unique_ptr<DocxModel> readModel(std::shared_ptr<const Package> package, const ReadOptions& options,
                                     bool deferBody) {
    auto model = std::make_unique<DocxModel>();
    model->package = std::move(package);
    model->keptNodes = std::make_shared<fw::xml::Document>();
    DocxParts parts(*model, options);

    const Relationship* office = nullptr;
    for (const Relationship& rel : model->package->relsOf("/"))
        if (hasRelType(rel.type, "officeDocument")) {
            office = &rel;
            break;
        }
    if (!office) throw ParseError("docx: no officeDocument relationship", "docx/missing-officeDocument-rel");
    model->documentPart = resolveTarget("/", office->target);
    if (!model->package->part(model->documentPart))
        throw ParseError("docx: missing part " + model->documentPart, "docx/missing-document-part",
                         Json::Object{{"name", model->documentPart}});
    parts.checkMainPart();
    if (!deferBody) parts.readMainPart();
    readRelatedParts(*model, parts);
    if (!deferBody) linkPart(model->body, model->documentPart, *model, parts);
    parts.recordUnmodelled();
    return model;
}

}  // namespace

std::unique_ptr<DocxModel> readDocxPackage(std::shared_ptr<const Package> package, const ReadOptions& options) {
    return readModel(std::move(package), options, false);
}

std::unique_ptr<DocxModel> readDocx(std::span<const std::uint8_t> bytes, const ReadOptions& options) {
    auto package = std::make_shared<Package>(readPackage(bytes, options.limits));
    auto model = readModel(package, options, false);
    // The package is the model's alone, and the main part's content lives on
    // in the model's records: its bytes, often the bulk of the package, go.
    package->parts.erase(model->documentPart);
    return model;
}

std::unique_ptr<DocxModel> readDocxDeferred(std::span<const std::uint8_t> bytes, const ReadOptions& options) {
    auto package = std::make_shared<Package>(readPackage(bytes, options.limits));
    auto model = readModel(package, options, true);
    model->pendingBody = [package, options](DocxModel& read, const BlockTaker& take) {
        DocxParts parts(read, options);
        PartLinks links(read, read.documentPart, parts);
        const std::function<void(Body&)> linked = [&](Body& blocks) {
            links.link(blocks);
            for (Block& block : blocks) take(std::move(block));
        };
        parts.readMainPart(&linked);
        package->parts.erase(read.documentPart);
    };
    return model;
}

void readBody(DocxModel& model, const BlockTaker& take) {
    if (auto pending = std::exchange(model.pendingBody, nullptr)) {
        pending(model, take);
        return;
    }
    Body body = std::exchange(model.body, {});
    for (Block& block : body) {
        Block taken = std::move(block);  // freed once taken
        take(std::move(taken));
    }
}

}  // namespace qor::ooxml::docx
