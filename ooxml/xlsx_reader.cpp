/*
 * Turns an OOXML package into the workbook model. WorkbookReader follows relationships from the
 * package root to the workbook, then reads shared strings, styles, defined names and the sheet
 * list in that order; the strings come before the sheets because the sheet parser is given them.
 * For each sheet, readSheetPart fills in the cells and returns relationship ids, which are
 * resolved here to tables and drawings with their charts and pictures. A sheet that cannot be
 * located is recorded as skipped, while malformed XML, a wrong root in a checked part or an
 * exceeded limit throws ParseError.
 */
#include "ooxml/xlsx_reader.h"

#include "fw/utf8.h"
#include "fw/xml.h"
#include "ooxml/drawingml.h"
#include "ooxml/ooxml_errors.h"
#include "ooxml/ooxml_shared.h"
#include "ooxml/opc_part_reader.h"

namespace qor::ooxml::xlsx {

namespace {

using drawingml::localName;
using fw::Json;
using fw::xml::Node;

// A part's text as UTF-8: the bytes themselves when well-formed, else a
// repaired copy kept in `converted`.
std::string_view textOf(const Bytes& data, std::string& converted) {
    // The view points into `data` or into `converted`, so both must outlive it.
    if (fw::utf8::isWellFormed(data)) return {reinterpret_cast<const char*>(data.data()), data.size()};
    converted = fw::utf8::fromBytes(data);
    return converted;
}

// A parsed part. Parts are parsed with the OOXML prefixes, so SpreadsheetML
// elements carry no prefix however the part spells them.
struct ParsedPart {
    // Null when the part is missing, which has to be ruled out before root() is called. Nodes
    // taken from root() belong to this document.
    std::shared_ptr<fw::xml::Document> doc;
    const Node& root() const { return *doc->root(); }
};

// The root must be `expected`, with any prefix.
void expectRoot(const ParsedPart& part, std::string_view expected, std::string_view kind, std::string_view label) {
    std::string_view name = part.root().name();
    // Both sides lose their prefix, so xdr:wsDr also matches a root with another prefix. The
    // message keeps both names as written, and `kind` makes the code: "styles" gives
    // xlsx/styles-bad-root.
    if (localName(name) != localName(expected))
        throw ParseError("xlsx " + std::string(label) + ": expected <" + std::string(expected) + ">, got <" +
                             std::string(name) + ">",
                         "xlsx/" + std::string(kind) + "-bad-root");
}

// Good for a single read(), which moves the model out. The path goes from relationship to part
// name to parsed part: findRel selects by type, targetOf by id, and parse turns the XML parser's
// exception into a ParseError that names the part.
class WorkbookReader {
public:
    // A reader given `owned`, the model's package itself, frees each sheet
    // part once its records are read: the sheet data is the bulk of a
    // workbook, and its cells are then in the model.
    WorkbookReader(std::shared_ptr<const Package> package, const ReadOptions& options, Package* owned = nullptr)
        : options_(options), model_(std::make_unique<XlsxModel>()), owned_(owned),
          parts_(*package, options.archive.maxDepth, std::nullopt) {
        model_->package = std::move(package);
    }

    std::unique_ptr<XlsxModel> read() {
        const Relationship* main = findRel("/", "officeDocument");
        if (!main) throw ParseError("xlsx: no officeDocument relationship", "xlsx/missing-officeDocument-rel");
        workbookPart_ = resolveTarget("/", main->target);
        ParsedPart workbook;
        try {
            // Parsed directly and not through parse(), because a broken or missing workbook has
            // error codes of its own.
            workbook.doc = parts_.parse(workbookPart_);
        } catch (const fw::XmlParseError&) {
            throw ParseError("xlsx: failed to parse workbook XML", "xlsx/invalid-workbook-xml",
                             Json::Object{{"part", workbookPart_}}, std::current_exception());
        }
        if (!workbook.doc) throw ParseError("xlsx: missing workbook " + workbookPart_, "xlsx/missing-workbook-part");
        readSharedStrings();
        readStyles();
        readDefinedNames(workbook.root());
        readSheets(workbook.root());
        // Taken last, after the steps above have opened or noted their parts through parts_.
        model_->unmodelledParts = parts_.unmodelled();
        return std::move(model_);
    }

private:

    const Relationship* findRel(std::string_view owner, std::string_view type) const {
        for (const Relationship& rel : model_->package->relsOf(owner))
            if (!rel.external() && hasRelType(rel.type, type)) return &rel;
        return nullptr;
    }

    // The internal target of the owner's relationship `id`; none when the
    // relationship or its part is missing.
    std::optional<std::string> targetOf(const std::string& owner, std::string_view id) const {
        for (const Relationship& rel : model_->package->relsOf(owner))
            if (rel.id == id) return drawingml::internalTarget(*model_->package, owner, rel);
        return std::nullopt;
    }

    // A related part parsed; none when it is missing.
    std::optional<ParsedPart> parse(const std::string& partName) {
        std::optional<ParsedPart> part(std::in_place);
        try {
            part->doc = parts_.parse(partName);
            if (!part->doc) return std::nullopt;
        } catch (const fw::XmlParseError& e) {
            throw ParseError("xlsx: failed to parse a part's XML (" + std::string(e.what()) + ")",
                             "xlsx/invalid-part-xml", Json::Object{{"part", partName}}, std::current_exception());
        }
        return part;
    }

    // A missing relationship and a missing part look the same to the caller: both give none, which
    // makes shared strings and styles optional.
    std::optional<ParsedPart> related(const std::string& owner, std::string_view type) {
        const Relationship* rel = findRel(owner, type);
        if (!rel) return std::nullopt;
        return parse(resolveTarget(owner, rel->target));
    }

    void readSharedStrings() {
        std::optional<ParsedPart> part = related(workbookPart_, "sharedStrings");
        if (!part) return;
        for (const Node* item : part->root().children) {
            if (!item->isElement() || item->name() != "si") continue;
            std::string text;
            for (const Node* child : item->children) {
                if (!child->isElement()) continue;
                // Text comes from a direct t and from the t of each run; other children, such as
                // rPh, add nothing. Runs holding "ri" and "ch" become "rich".
                if (child->name() == "t") text += fw::xml::textContent(*child);
                else if (child->name() == "r")
                    if (const Node* runText = fw::xml::findChild(*child, "t")) text += fw::xml::textContent(*runText);
            }
            // An item without text is still added, because cells refer to strings by position and
            // a gap would shift the later ones.
            model_->workbook.sharedStrings.push_back(std::move(text));
        }
    }

    void readStyles() {
        std::optional<ParsedPart> part = related(workbookPart_, "styles");
        if (!part) return;
        expectRoot(*part, "styleSheet", "styles", "styles");
        model_->workbook.hasStyles = true;
    }

    void readDefinedNames(const Node& root) {
        const Node* names = fw::xml::findChild(root, "definedNames");
        if (!names) return;
        for (const Node* element : names->children) {
            if (!element->isElement() || element->name() != "definedName") continue;
            DefinedName name{.name = std::string(element->attr("name").value_or("")),
                             .value = fw::xml::textContent(*element),
                             .hidden = element->attr("hidden") == "1"};
            // At most nine digits and nothing else, so stoll can neither reject the text nor
            // overflow. An empty text, "-1" or ten digits leave the scope unset.
            if (auto scope = element->attr("localSheetId"); scope && !scope->empty() && scope->size() < 10 &&
                                                            scope->find_first_not_of("0123456789") == std::string_view::npos)
                name.scope = std::stoll(std::string(*scope));
            model_->workbook.definedNames.push_back(std::move(name));
        }
    }

    void readSheets(const Node& root) {
        const Node* list = fw::xml::findChild(root, "sheets");
        if (!list) return;
        std::vector<const Node*> entries;
        for (const Node* element : list->children)
            if (element->isElement() && element->name() == "sheet") entries.push_back(element);
        // A limit of 0 is off. With the default of 64, a list of 64 passes and one of 65 fails
        // before a sheet is read; entries that would be skipped count too.
        if (options_.maxSheets && entries.size() > options_.maxSheets)
            throw ParseError("xlsx: workbook declares more sheets than allowed", "xlsx/limit-exceeded",
                             Json::Object{{"limit", "maxSheets"},
                                          {"max", options_.maxSheets},
                                          {"count", entries.size()},
                                          {"part", workbookPart_}});
        for (const Node* entry : entries) {
            std::string name(entry->attr("name").value_or(""));
            std::optional<std::string_view> id = entry->attr("r:id");
            std::optional<std::string> partName = id ? targetOf(workbookPart_, *id) : std::nullopt;
            if (!partName) {
                // Not an error: the position keeps the place in the list. For Kept, Gone and NoRel
                // with only Kept readable, the other two both get position 1.
                model_->workbook.skippedSheets.push_back(
                    {name, id ? "no part for relationship " + std::string(*id) : "no relationship",
                     model_->workbook.sheets.size()});
                continue;
            }
            Sheet sheet;
            sheet.name = std::move(name);
            if (auto state = entry->attr("state")) sheet.state = std::string(*state);
            sheet.partName = *partName;
            readSheet(sheet);
            // Only after readSheet has returned, since its text may be a view of these bytes.
            if (owned_) owned_->parts.erase(sheet.partName);
            model_->workbook.sheets.push_back(std::move(sheet));
        }
    }

    void readSheet(Sheet& sheet) {
        // Declared outside the call to textOf because the view may point into it until the sheet
        // is parsed. The part is expected to exist: readSheets passes only names that targetOf
        // found.
        std::string converted;
        std::string_view text = textOf(*parts_.bytes(sheet.partName), converted);
        SheetLinks links = readSheetPart(text, sheet.partName, options_.sheet, model_->workbook.sharedStrings, sheet);
        // A table whose relationship or part is missing is passed over. The parsed table serves
        // only to check its root; the model keeps the part name.
        for (const std::string& id : links.tableRelIds)
            if (auto target = targetOf(sheet.partName, id))
                if (auto table = parse(*target)) {
                    expectRoot(*table, "table", "tables", "tables");
                    sheet.tableParts.push_back(*target);
                }
        // Unlike tables and drawings, comments are looked up by relationship type and not by an id
        // from the sheet. Only their part name and number are kept.
        if (const Relationship* rel = findRel(sheet.partName, "comments")) {
            std::string target = resolveTarget(sheet.partName, rel->target);
            if (auto comments = parse(target)) {
                expectRoot(*comments, "comments", "comments", "comments");
                sheet.commentsPart = target;
                if (const Node* list = fw::xml::findChild(comments->root(), "commentList"))
                    sheet.commentCount = fw::xml::findAll(*list, "comment").size();
            }
        }
        for (const std::string& id : links.drawingRelIds)
            if (auto target = targetOf(sheet.partName, id); target && target->ends_with(".xml"))
                readDrawing(*target, sheet);
    }

    void readDrawing(const std::string& partName, Sheet& sheet) {
        std::optional<ParsedPart> part = parse(partName);
        if (!part) return;
        expectRoot(*part, "xdr:wsDr", "drawings", "drawings");
        for (const Node* anchor : part->root().children) {
            if (!anchor->isElement()) continue;
            std::string_view kind = localName(anchor->name());
            if (kind != "twoCellAnchor" && kind != "oneCellAnchor" && kind != "absoluteAnchor") continue;
            // At most one entry for each anchor: the first child of a listed shape kind is taken,
            // and children of other kinds are stepped over.
            for (const Node* shape : anchor->children) {
                if (!shape->isElement()) continue;
                std::string_view shapeKind = localName(shape->name());
                if (shapeKind != "graphicFrame" && shapeKind != "pic" && shapeKind != "sp" && shapeKind != "cxnSp" &&
                    shapeKind != "grpSp")
                    continue;
                sheet.drawings.push_back(drawingEntry(partName, anchor->name(), *shape));
                break;
            }
        }
    }

    DrawingEntry drawingEntry(const std::string& partName, std::string_view anchor, const Node& shape) {
        drawingml::ShapeIdentity identity = drawingml::shapeIdentity(shape);
        DrawingEntry entry{.anchor = std::string(anchor),
                           .kind = std::string(localName(shape.name())),
                           .name = std::move(identity.name),
                           .description = std::move(identity.description)};
        // A frame without a chart, or whose chart part is missing, keeps the kind "graphicFrame".
        if (entry.kind == "graphicFrame") {
            drawingml::GraphicContent content = drawingml::graphicContent(shape);
            if (content.kind == drawingml::GraphicContent::Kind::Chart)
                if (auto target = targetOf(partName, content.chartRef)) {
                    std::optional<ParsedPart> chartPart = parse(*target);
                    expectRoot(*chartPart, "c:chartSpace", "charts", "charts");
                    entry.chartPart = *target;
                    entry.kind = "chart";
                }
        } else if (entry.kind == "pic") {
            entry.kind = "picture";
            // A picture with no embedded reference, or whose part is not in the package, keeps its
            // entry without an imagePart.
            if (auto id = drawingml::blipRefs(shape).embed) {
                entry.imagePart = targetOf(partName, *id);
                // The picture is not parsed, so parts_ has to be told that its part was visited.
                if (entry.imagePart) parts_.noteLooked(*entry.imagePart);
            }
        }
        return entry;
    }

    const ReadOptions& options_;
    std::unique_ptr<XlsxModel> model_;
    Package* owned_;
    PartReader parts_;
    std::string workbookPart_;
};

}  // namespace

ReadOptions ReadOptions::fromJson(const Json& options) {
    ReadOptions parsed;
    parsed.archive = ArchiveLimits::fromOptions(options);
    auto take = [&](const char* name, std::uint64_t& slot) {
        const Json& value = options[name];
        // Other values leave the default in place: -1, 1.5 and the text "10" are ignored. 0 is
        // taken over and switches the limit off.
        if (value.isInteger() && value.asNumber() >= 0) slot = static_cast<std::uint64_t>(value.asNumber());
    };
    take("maxSheets", parsed.maxSheets);
    take("maxRowsPerSheet", parsed.sheet.maxRowsPerSheet);
    take("maxCellsPerSheet", parsed.sheet.maxCellsPerSheet);
    return parsed;
}

std::unique_ptr<XlsxModel> readXlsx(std::span<const std::uint8_t> bytes, const ReadOptions& options) {
    auto package = std::make_shared<Package>(readPackage(bytes, options.archive));
    // The pointer is copied and not moved, so package.get() is valid in whichever order the
    // arguments are evaluated.
    return WorkbookReader(package, options, package.get()).read();
}

std::unique_ptr<XlsxModel> readXlsxPackage(std::shared_ptr<const Package> package, const ReadOptions& options) {
    return WorkbookReader(std::move(package), options).read();
}

}  // namespace qor::ooxml::xlsx
