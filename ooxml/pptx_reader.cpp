/*
 * Builds a PptxModel in one pass: the package's relationships lead to the presentation part, from
 * which the slide size, the slides and the masters are read in turn. Each slide pulls in its
 * layout, notes, pictures and charts through its own relationships. Part names remembered across
 * slides keep a shared layout, chart or notes slide from being parsed again for each reference.
 * Below the presentation part, a reference that leads nowhere skips the slide or leaves a field
 * empty, while malformed XML or a wrong root element fails the whole read.
 */
#include "ooxml/pptx_reader.h"

#include <map>
#include <set>

#include "fw/xml.h"
#include "ooxml/markup_compat.h"
#include "ooxml/ooxml_errors.h"
#include "ooxml/ooxml_shared.h"
#include "ooxml/opc_part_reader.h"

namespace qor::ooxml::pptx {

namespace {

using fw::Json;
using fw::xml::Node;

// Accepts an optional minus sign and decimal digits, nothing else: "-914400" gives -914400, while
// "+5", "1.5", "-" and an empty value give none. The limit of 15 characters keeps the number well
// inside 64 bits, so stoll cannot overflow and throw.
std::optional<std::int64_t> integerOf(std::optional<std::string_view> text) {
    if (!text || text->empty() || text->size() > 15) return std::nullopt;
    std::string_view digits = text->front() == '-' ? text->substr(1) : *text;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    return std::stoll(std::string(*text));
}

// The root must be `expected` ("p:sld"): else "pptx/sld-bad-root".
void expectRoot(const Node& root, std::string_view expected, std::string_view label) {
    // Names are compared with their prefix, as written in the string: a root that is only "sld"
    // does not match "p:sld".
    if (root.name() == expected) return;
    std::string_view bare = drawingml::localName(expected);
    throw ParseError("pptx " + std::string(label) + ": expected <" + std::string(expected) + ">, got <" +
                         std::string(root.name()) + ">",
                     "pptx/" + std::string(bare) + "-bad-root");
}

// One part's relationships by Id, so that a slide with many pictures finds
// each in constant time.
class RelsById {
public:
    RelsById(const Package& package, const std::string& owner) {
        // try_emplace keeps the first relationship when an Id occurs twice. Keys and values point
        // into the package's own relationships, so the index must not outlive the package.
        for (const Relationship& rel : package.relsOf(owner)) byId_.try_emplace(rel.id, &rel);
    }
    const Relationship* find(std::string_view id) const {
        auto it = byId_.find(id);
        return it == byId_.end() ? nullptr : it->second;
    }

private:
    std::map<std::string_view, const Relationship*, std::less<>> byId_;
};

// Reads one package once: read() hands the model away, so a second call would find none. The model
// owns the package from construction on, which keeps the pointers held by each RelsById valid
// during the read.
class PresentationReader {
public:
    // The parameter is moved only in the body, after parts_ has been built from *package; moving
    // it in the initializer list before that would leave a null pointer to dereference.
    PresentationReader(std::shared_ptr<const Package> package, const ReadOptions& options)
        : options_(options), model_(std::make_unique<PptxModel>()),
          parts_(*package, options.archive.maxDepth, MarkupCompatOptions{}) {
        model_->package = std::move(package);
    }

    std::unique_ptr<PptxModel> read() {
        const Package& package = *model_->package;
        const Relationship* main = nullptr;
        // The first internal officeDocument relationship wins; an external one is passed over,
        // since its target lies outside the package.
        for (const Relationship& rel : package.relsOf("/"))
            if (!rel.external() && hasRelType(rel.type, "officeDocument")) {
                main = &rel;
                break;
            }
        if (!main) throw ParseError("pptx: no officeDocument relationship", "pptx/missing-officeDocument-rel");
        presentationPart_ = resolveTarget("/", main->target);
        std::shared_ptr<fw::xml::Document> doc;
        try {
            // Two failures are kept apart here: XML that does not parse throws and is wrapped with
            // its cause, while a null result means that the part is not there.
            doc = parts_.parse(presentationPart_);
        } catch (const fw::XmlParseError&) {
            throw ParseError("pptx: failed to parse presentation XML", "pptx/invalid-presentation-xml",
                             Json::Object{{"part", presentationPart_}}, std::current_exception());
        }
        if (!doc) throw ParseError("pptx: missing presentation part", "pptx/missing-presentation-part", presentationPart_);
        const Node& root = *doc->root();
        readSlideSize(root);
        readSlides(root);
        readMasters(root);
        // Asked for only after slides and masters are read, because both parse parts and report
        // others through noteLooked; asked earlier, it could not take those into account.
        model_->unmodelledParts = parts_.unmodelled();
        // The explicit move is needed because model_ is a member: a plain return would try to copy
        // the unique_ptr.
        return std::move(model_);
    }

private:
    // A related part that exists, parsed; the caller keeps the tree while it
    // reads it.
    std::shared_ptr<fw::xml::Document> parse(const std::string& partName) {
        // Wraps the parser's error with the part name, so a failure deep in a slide's references
        // still tells which part was at fault. The original exception stays attached as the cause.
        try {
            return parts_.parse(partName);
        } catch (const fw::XmlParseError& e) {
            throw ParseError("pptx: failed to parse a part's XML (" + std::string(e.what()) + ")",
                             "pptx/invalid-part-xml", Json::Object{{"part", partName}}, std::current_exception());
        }
    }

    // The internal target of the owner's first relationship of that type.
    std::optional<std::string> relatedPart(const std::string& owner, std::string_view type) const {
        // The first relationship of the type decides. When it has no internal target the answer is
        // none, and later ones of the same type are not tried.
        for (const Relationship& rel : model_->package->relsOf(owner))
            if (hasRelType(rel.type, type)) return drawingml::internalTarget(*model_->package, owner, rel);
        return std::nullopt;
    }

    void readSlideSize(const Node& root) {
        // Either element name is accepted, "p:sldSz" first. With neither present sldSize stays
        // empty, which differs from a size whose cx or cy is missing or unreadable: that one is
        // stored with 0 in its place.
        const Node* size = fw::xml::findChild(root, "p:sldSz");
        if (!size) size = fw::xml::findChild(root, "p:sldSize");
        if (!size) return;
        SlideSize slideSize{.cx = integerOf(size->attr("cx")).value_or(0), .cy = integerOf(size->attr("cy")).value_or(0)};
        if (auto type = size->attr("type")) slideSize.type = std::string(*type);
        model_->presentation.sldSize = slideSize;
    }

    void readSlides(const Node& root) {
        const Node* list = fw::xml::findChild(root, "p:sldIdLst");
        if (!list) return;
        std::vector<Node*> entries = fw::xml::findAll(*list, "p:sldId");
        // Checked before any slide part is parsed, so an overlong list costs no slide reading. All
        // entries count, including those that would be skipped below, and a limit of 0 turns the
        // check off.
        if (options_.maxSlides && entries.size() > options_.maxSlides)
            throw ParseError("pptx: presentation lists more slides than allowed", "pptx/limit-exceeded",
                             Json::Object{{"limit", "maxSlides"},
                                          {"max", options_.maxSlides},
                                          {"count", entries.size()},
                                          {"part", presentationPart_}});
        RelsById rels(*model_->package, presentationPart_);
        // Part names of slides already taken, compared after resolving, so two different Ids that
        // lead to the same part are still recognised as a repeat.
        std::set<std::string, std::less<>> read;
        Presentation& presentation = model_->presentation;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // Records both the place in the list and the number of slides read so far. If the
            // second of three entries is unusable, it gets number 2 and position 1, which lets the
            // converter report it between the two slides that were read.
            auto skip = [&](std::string reason) {
                presentation.skippedSlides.push_back({i + 1, std::move(reason), presentation.slides.size()});
            };
            std::string id(entries[i]->attr("r:id").value_or(""));
            // The relationship's type is not looked at; what it leads to is checked by its root
            // element in readSlide, where anything but "p:sld" throws instead of being skipped.
            const Relationship* rel = rels.find(id);
            if (!rel) {
                skip(id.empty() ? "no relationship" : "no relationship " + id);
                continue;
            }
            std::optional<std::string> partName = drawingml::internalTarget(*model_->package, presentationPart_, *rel);
            if (!partName) {
                skip("no part for relationship " + id);
                continue;
            }
            // A slide listed again would be converted again: a short list
            // could then multiply one large slide without bound.
            if (!read.insert(*partName).second) {
                skip(*partName + " listed twice");
                continue;
            }
            presentation.slides.push_back(readSlide(*partName));
        }
    }

    Slide readSlide(const std::string& partName) {
        auto doc = parse(partName);
        const Node& root = *doc->root();
        expectRoot(root, "p:sld", "p:sld");
        Slide slide{.partName = partName};
        slide.hidden = root.attr("show") == "0";
        // Relationship Ids are local to the part that uses them, so every slide needs an index of
        // its own: "rId2" may mean a different target in the next slide.
        RelsById rels(*model_->package, partName);
        if (const Node* common = fw::xml::findChild(root, "p:cSld")) {
            slide.name = common->attr("name").value_or("");
            if (const Node* tree = fw::xml::findChild(*common, "p:spTree"))
                slide.shapes = readShapeTree(*tree, partName, rels);
        }
        if (auto layout = relatedPart(partName, "slideLayout")) slide.layoutRef = layoutIndex(*layout);
        // Notes slides belong to one slide each: one that another slide
        // claims again is not read again, nor its text repeated.
        if (auto notes = relatedPart(partName, "notesSlide"); notes && notesRead_.insert(*notes).second)
            slide.notes = readNotes(*notes);
        return slide;
    }

    std::vector<Shape> readShapeTree(const Node& tree, const std::string& owner, const RelsById& rels) {
        std::vector<Shape> shapes;
        // Children are visited in document order, which becomes the shape order of the model.
        // Elements of other kinds are left out without a trace, as are groups when typedGroups is
        // off.
        for (const Node* element : tree.children) {
            if (!element->isElement()) continue;
            std::string_view name = element->name();
            if (name == "p:sp") shapes.emplace_back(readTextShape(*element));
            else if (name == "p:pic") shapes.emplace_back(readPicture(*element, owner, rels));
            else if (name == "p:graphicFrame") shapes.push_back(readGraphicFrame(*element, owner, rels));
            else if (name == "p:grpSp" && options_.typedGroups)
                shapes.emplace_back(Group{drawingml::shapeIdentity(*element), readShapeTree(*element, owner, rels)});
        }
        return shapes;
    }

    // Serves slides and notes slides alike. A missing text body stays distinct from an empty one,
    // and a placeholder is set only when "p:ph" is present, so an ordinary text box has none.
    static TextShape readTextShape(const Node& element) {
        TextShape shape{.identity = drawingml::shapeIdentity(element)};
        if (const Node* nonVisual = fw::xml::findChild(element, "p:nvSpPr"))
            if (const Node* properties = fw::xml::findChild(*nonVisual, "p:nvPr"))
                if (const Node* ph = fw::xml::findChild(*properties, "p:ph")) {
                    Placeholder placeholder{.type = std::string(ph->attr("type").value_or("obj"))};
                    placeholder.idx = integerOf(ph->attr("idx"));
                    if (auto sz = ph->attr("sz")) placeholder.sz = std::string(*sz);
                    shape.placeholder = std::move(placeholder);
                }
        if (const Node* body = fw::xml::findChild(element, "p:txBody")) shape.txBody = drawingml::readTextBody(*body);
        return shape;
    }

    Picture readPicture(const Node& element, const std::string& owner, const RelsById& rels) {
        Picture picture{.identity = drawingml::shapeIdentity(element), .refs = drawingml::blipRefs(element)};
        // Only an embedded reference is followed. A picture without one keeps its refs but has no
        // image, which the converter reports as unavailable bytes.
        if (picture.refs.embed) {
            picture.image = drawingml::resolveImage(model_->package, owner, rels.find(*picture.refs.embed));
            // The image part is never parsed as XML, so it has to be reported by hand to count as
            // read.
            if (picture.image) parts_.noteLooked(picture.image->partName);
        }
        return picture;
    }

    Shape readGraphicFrame(const Node& element, const std::string& owner, const RelsById& rels) {
        drawingml::ShapeIdentity identity = drawingml::shapeIdentity(element);
        drawingml::GraphicContent content = drawingml::graphicContent(element);
        switch (content.kind) {
            // The table node belongs to the slide's tree, which the caller keeps alive; the cells
            // are read into the model before that tree goes away.
            case drawingml::GraphicContent::Kind::Table: return readTable(*content.table, std::move(identity));
            case drawingml::GraphicContent::Kind::Chart: {
                // The reference is kept even if readChart finds no usable part, so the frame
                // remains a Chart with an empty chartPart rather than turning into a GraphicFrame.
                Chart chart{.identity = std::move(identity), .chartRef = content.chartRef};
                chart.chartPart = readChart(owner, rels.find(content.chartRef));
                return chart;
            }
            case drawingml::GraphicContent::Kind::Other: break;
        }
        return GraphicFrame{std::move(identity)};
    }

    static Table readTable(const Node& table, drawingml::ShapeIdentity identity) {
        Table out{.identity = std::move(identity)};
        for (const Node* row : fw::xml::findAll(table, "a:tr")) {
            // This reference into out.rows stays valid while the row is filled, since the next row
            // is added only afterwards. The same holds for `read` within `cells`.
            std::vector<TableCell>& cells = out.rows.emplace_back();
            for (const Node* cell : fw::xml::findAll(*row, "a:tc")) {
                // The cell is added before its content is looked at, so one without "a:txBody"
                // still takes its place in the row. Spans that are absent or unreadable count as
                // 1.
                TableCell& read = cells.emplace_back();
                if (const Node* body = fw::xml::findChild(*cell, "a:txBody")) read.txBody = drawingml::readTextBody(*body);
                read.gridSpan = integerOf(cell->attr("gridSpan")).value_or(1);
                read.rowSpan = integerOf(cell->attr("rowSpan")).value_or(1);
            }
        }
        return out;
    }

    // The chart part, checked; none when the relationship is missing, of
    // another type, or its part is.
    std::optional<std::string> readChart(const std::string& owner, const Relationship* rel) {
        if (!rel || !hasRelType(rel->type, "chart")) return std::nullopt;
        std::optional<std::string> partName = drawingml::internalTarget(*model_->package, owner, *rel);
        // Many frames may show one chart: its part is checked once.
        if (!partName || !chartsRead_.insert(*partName).second) return partName;
        auto doc = parse(*partName);
        const Node& root = *doc->root();
        expectRoot(root, "c:chartSpace", "c:chartSpace");
        if (!fw::xml::findChild(root, "c:chart"))
            throw ParseError("pptx c:chartSpace: no <c:chart> in " + *partName, "pptx/chartSpace-bad-root");
        // The chart's own "package" relationship leads to its workbook, which is not opened here
        // but still counts as read.
        if (auto workbook = relatedPart(*partName, "package")) parts_.noteLooked(*workbook);
        return partName;
    }

    // A notes slide's speaker notes: the text of its body placeholder.
    std::optional<std::string> readNotes(const std::string& partName) {
        auto doc = parse(partName);
        const Node& root = *doc->root();
        expectRoot(root, "p:notes", "p:notes");
        const Node* common = fw::xml::findChild(root, "p:cSld");
        const Node* tree = common ? fw::xml::findChild(*common, "p:spTree") : nullptr;
        if (!tree) return std::nullopt;
        for (const Node* element : fw::xml::findAll(*tree, "p:sp")) {
            TextShape shape = readTextShape(*element);
            // The first body placeholder that has a text body settles the result: if its text
            // turns out blank, the slide has no notes, even if another body follows.
            if (!shape.placeholder || shape.placeholder->type != "body" || !shape.txBody) continue;
            std::string text;
            for (const drawingml::TextParagraph& paragraph : shape.txBody->paragraphs) {
                std::string line = paragraph.text();
                // Paragraphs of only spaces and tabs are dropped, the others kept untrimmed:
                // "Hello", "  ", "World" becomes "Hello\nWorld". The line feed is added only once
                // there is text before it.
                if (line.find_first_not_of(" \t") == std::string::npos) continue;
                if (!text.empty()) text += '\n';
                text += line;
            }
            if (text.empty()) return std::nullopt;
            return text;
        }
        return std::nullopt;
    }

    std::size_t layoutIndex(const std::string& partName) {
        // The size is taken before the push below, so it is the index the new layout will get: the
        // first layout gets 0, a second slide using it gets 0 again, and the next new layout gets
        // 1. Map and vector must grow together for this to hold.
        auto [it, added] = layouts_.try_emplace(partName, model_->presentation.slideLayouts.size());
        if (added) {
            // The temporary document lives to the end of this statement, long enough for the root
            // check; nothing else of the layout is kept.
            expectRoot(*parse(partName)->root(), "p:sldLayout", "p:sldLayout");
            model_->presentation.slideLayouts.push_back(partName);
            notePictures(partName);
        }
        return it->second;
    }

    // The pictures of a layout or master: their parts count as read.
    void notePictures(const std::string& owner) {
        for (const Relationship& rel : model_->package->relsOf(owner))
            if (hasRelType(rel.type, "image"))
                if (auto target = drawingml::internalTarget(*model_->package, owner, rel)) parts_.noteLooked(*target);
    }

    void readMasters(const Node& root) {
        const Node* list = fw::xml::findChild(root, "p:sldMasterIdLst");
        if (!list) return;
        RelsById rels(*model_->package, presentationPart_);
        std::set<std::string, std::less<>> mastersRead;
        for (const Node* entry : fw::xml::findAll(*list, "p:sldMasterId")) {
            const Relationship* rel = rels.find(entry->attr("r:id").value_or(""));
            std::optional<std::string> partName =
                rel ? drawingml::internalTarget(*model_->package, presentationPart_, *rel) : std::nullopt;
            // Unlike slides, master entries that lead nowhere or repeat a part are dropped without
            // a record.
            if (!partName || !mastersRead.insert(*partName).second) continue;
            expectRoot(*parse(*partName)->root(), "p:sldMaster", "p:sldMaster");
            model_->presentation.slideMasters.push_back(*partName);
            notePictures(*partName);
            // Filled by the first listed master whose theme can be found; once set, the themes of
            // later masters are not parsed.
            if (!model_->presentation.theme)
                if (auto theme = relatedPart(*partName, "theme")) {
                    auto doc = parse(*theme);
                    std::string_view found = doc->root()->name();
                    if (found != "a:theme")
                        throw ParseError("pptx theme: expected <a:theme>, got <" + std::string(found) + ">",
                                         "pptx/theme-bad-root");
                    model_->presentation.theme = *theme;
                }
        }
    }

    // Held by reference: the options must outlive the reader, which readPptxPackage ensures by
    // using it within one expression.
    const ReadOptions& options_;
    std::unique_ptr<PptxModel> model_;
    PartReader parts_;
    std::string presentationPart_;
    // Layout part name to its index in Presentation::slideLayouts.
    std::map<std::string, std::size_t, std::less<>> layouts_;
    std::set<std::string, std::less<>> chartsRead_;
    std::set<std::string, std::less<>> notesRead_;
};

}  // namespace

ReadOptions ReadOptions::fromJson(const Json& options) {
    ReadOptions parsed;
    parsed.archive = ArchiveLimits::fromOptions(options);
    const Json& slides = options["maxSlides"];
    // A negative, fractional or non-numeric value leaves the default limit in place; 0 is accepted
    // and means no limit.
    if (slides.isInteger() && slides.asNumber() >= 0) parsed.maxSlides = static_cast<std::uint64_t>(slides.asNumber());
    // Only the JSON value true switches groups on; 1 or "true" do not.
    parsed.typedGroups = options["typedGroups"] == Json(true);
    return parsed;
}

// The archive limits act while the package is opened; maxSlides and typedGroups come into play
// only in the reader that follows.
std::unique_ptr<PptxModel> readPptx(std::span<const std::uint8_t> bytes, const ReadOptions& options) {
    return readPptxPackage(std::make_shared<Package>(readPackage(bytes, options.archive)), options);
}

std::unique_ptr<PptxModel> readPptxPackage(std::shared_ptr<const Package> package, const ReadOptions& options) {
    return PresentationReader(std::move(package), options).read();
}

}  // namespace qor::ooxml::pptx
