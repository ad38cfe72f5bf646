// The page's items: the interpreter's text runs, with the rules and the
// picture places that a visitor of its operations adds in content order.
#include "pdf/page_items.h"

#include "fw/error.h"
#include "pdf/page_text.h"
#include "pdf/rule_finder.h"
#include "pdf/syntax.h"

namespace qor::pdf {

namespace {

// The short key wins if both hold integers; a short key with a value of another type falls through
// to the long one.
std::optional<std::int64_t> intEntry(const Object& dict, const char* key, const char* longKey) {
    for (const char* name : {key, longKey}) {
        const Object& value = dict.get(name);
        if (value.isInt()) return value.asInt();
    }
    return std::nullopt;
}

// Collects what the text interpreter does not return: rules, picture places and their losses. Each
// is stored with the number of runs or losses that existed when it was met, and merge() later uses
// that number to restore content order. It keeps references to the document and the options, so
// both must outlive it.
class ItemVisitor : public OperationVisitor {
public:
    ItemVisitor(Document& document, const ExtractOptions& options) : document_(document), options_(options) {}

    void visit(const Operation& operation, const OperationSnapshot& snapshot) override {
        if (operation.op == "Do") {
            paintXObject(operation, snapshot);
        } else if (operation.op == "BI") {
            paintInline(operation, snapshot);
        } else if (options_.rules) {
            // One buffer serves all operations; emptying it keeps rules already placed from being
            // placed again.
            rules_.clear();
            finder_.feed(operation, snapshot.ctm, rules_);
            for (const Rule& rule : rules_) place(snapshot, {.kind = PageItem::Kind::Rule, .rule = rule});
        }
    }

    // Interleaves two lists by the stored counts. With three runs and an item stored at 2, the
    // result is run 0, run 1, the item, run 2. This relies on items_ being in visiting order, so
    // that the counts do not fall. The contents of items_ and losses_ are moved out, so it can be
    // called only once.
    PageExtraction merge(PageText text) {
        PageExtraction out;
        out.counts = text.counts;
        out.items.reserve(text.runs.size() + items_.size());
        out.losses.reserve(text.losses.size() + losses_.size());
        std::size_t run = 0;
        for (auto& [at, item] : items_) {
            for (; run < at && run < text.runs.size(); ++run) out.items.push_back({.text = std::move(text.runs[run])});
            out.items.push_back(std::move(item));
        }
        for (; run < text.runs.size(); ++run) out.items.push_back({.text = std::move(text.runs[run])});
        std::size_t loss = 0;
        // Losses follow the same scheme, but count the interpreter's losses instead of its runs.
        for (auto& [at, added] : losses_) {
            for (; loss < at && loss < text.losses.size(); ++loss) out.losses.push_back(std::move(text.losses[loss]));
            out.losses.push_back(std::move(added));
        }
        for (; loss < text.losses.size(); ++loss) out.losses.push_back(std::move(text.losses[loss]));
        return out;
    }

private:
    void place(const OperationSnapshot& snapshot, PageItem item) { items_.emplace_back(snapshot.runCount, std::move(item)); }

    // A picture that is not turned into an asset: its loss and its place.
    void dropPicture(const OperationSnapshot& snapshot, std::optional<std::string> resource, std::string detail) {
        // The loss takes a copy of the detail, and must do so before the next line moves the
        // string away.
        losses_.emplace_back(snapshot.lossCount, core::Loss{"image/dropped", detail});
        PicturePlace picture{snapshot.mcid, std::move(resource), std::move(detail), false};
        place(snapshot, {.kind = PageItem::Kind::Picture, .picture = std::move(picture)});
    }

    void paintXObject(const Operation& operation, const OperationSnapshot& snapshot) {
        const Dict* resources = snapshot.resources.dictOf();
        // Without a usable name or any resources there is nothing to look up, so only a loss is
        // recorded and no picture place.
        if (operation.args.empty() || !operation.args[0].isName() || !resources || resources->size() == 0) {
            losses_.emplace_back(snapshot.lossCount, core::Loss{"image/dropped", "xobject"});
            return;
        }
        // The UTF-8 form is for the output only; the lookup below needs the name's original bytes,
        // as the dictionary's keys are not converted.
        std::string name = latin1ToUtf8(operation.args[0].asName());
        // Held in a local because `entry` refers into this dictionary.
        Object xobjects = resolveOrNull(document_, snapshot.resources.get("XObject"));
        // Kept unresolved next to the resolved object, since only the reference carries the object
        // and generation numbers shown in the detail.
        const Object& entry = xobjects.get(operation.args[0].asName());
        Object xobject = resolveOrNull(document_, entry);
        if (xobject.get("Subtype").isName("Form")) return;  // the interpreter runs it
        // An object that is missing or is neither a form nor an image still gets a place and a
        // loss, with the bare name as its detail. An image named Im1 can read "Im1 (12 0 R,
        // 640x480)"; the size is left out unless both sides are integers.
        std::string detail = name;
        if (xobject.get("Subtype").isName("Image")) {
            std::string parts;
            if (entry.isRef()) parts = std::to_string(entry.asRef().num) + " " + std::to_string(entry.asRef().gen) + " R";
            const Object& width = xobject.get("Width");
            const Object& height = xobject.get("Height");
            if (width.isInt() && height.isInt()) {
                parts += (parts.empty() ? "" : ", ") + std::to_string(width.asInt()) + "x" + std::to_string(height.asInt());
            }
            if (!parts.empty()) detail += " (" + parts + ")";
        }
        dropPicture(snapshot, name, std::move(detail));
    }

    void paintInline(const Operation& operation, const OperationSnapshot& snapshot) {
        std::string detail = "inline";
        if (!operation.args.empty()) {
            // The first operand is searched as the picture's dictionary. With W 8 and H 4 the
            // detail is "inline (8x4)"; if either is missing it stays "inline".
            auto width = intEntry(operation.args[0], "W", "Width"), height = intEntry(operation.args[0], "H", "Height");
            if (width && height) detail += " (" + std::to_string(*width) + "x" + std::to_string(*height) + ")";
        }
        dropPicture(snapshot, std::nullopt, std::move(detail));
    }

    Document& document_;
    const ExtractOptions& options_;
    RuleFinder finder_;
    std::vector<Rule> rules_;
    std::vector<std::pair<std::size_t, PageItem>> items_;     // after how many runs
    std::vector<std::pair<std::size_t, core::Loss>> losses_;  // after how many of the interpreter's losses
};

}  // namespace

PageExtraction extractPage(Document& document, std::size_t pageIndex, const ExtractOptions& options) {
    // A bad budget is the caller's error, so it throws before any content is read instead of
    // becoming a loss.
    if (!isValidFormOpBudget(options.formOpBudget)) throw fw::Error("radoz: bad form op budget");
    ItemVisitor visitor(document, options);
    // The visitor is lent by pointer and fills up during this call, so merge() must come after it.
    PageText text = extractPageText(document, pageIndex,
                                    {.formOpBudget = options.formOpBudget,
                                     .cellKerns = options.cellKerns,
                                     .visit = &visitor,
                                     .fonts = options.fonts});
    return visitor.merge(std::move(text));
}

}  // namespace qor::pdf
