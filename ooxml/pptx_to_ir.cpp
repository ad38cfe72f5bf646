/*
 * Flattens a presentation model into one list of blocks and a parallel list of losses. The entry
 * function feeds slides and skipped entries to a Converter in list order, and the Converter walks
 * each shape tree, holding back body blocks until the title is known. Picture names and the
 * registry of known bytes are shared by all slides, so a repeated logo keeps one name throughout.
 */
#include "ooxml/pptx_to_ir.h"

#include <functional>
#include <string_view>
#include <unordered_map>

#include "core/ir_build.h"
#include "core/text.h"

namespace qor::ooxml::pptx {

namespace {

using core::Loss;
using fw::Json;

// Matches the content type exactly; whatever is not listed gets "bin", so a picture always has an
// extension.
std::string extensionFor(std::string_view contentType) {
    if (contentType == "image/png") return "png";
    if (contentType == "image/jpeg") return "jpg";
    if (contentType == "image/gif") return "gif";
    if (contentType == "image/x-wmf" || contentType == "image/wmf") return "wmf";
    if (contentType == "image/x-emf" || contentType == "image/emf") return "emf";
    return "bin";
}

// Other roles, such as "subTitle", do not count, so their text stays in the body.
bool isTitle(const TextShape& shape) {
    return shape.placeholder && (shape.placeholder->type == "title" || shape.placeholder->type == "ctrTitle");
}

// Pictures by content: identical bytes, from one part or several, are one
// picture with one name.
class PictureRegistry {
public:
    // The name of these bytes, made when they are new.
    std::string nameOf(const drawingml::ImageData& image, core::PictureNames& names) {
        // Looks up by buffer address first, which spares hashing a picture that is shown again
        // from the same buffer. Addresses are used as keys, so the model's buffers must stay alive
        // as long as the registry.
        if (auto known = byBuffer_.find(image.bytes.get()); known != byBuffer_.end()) return known->second;
        std::string_view content(reinterpret_cast<const char*>(image.bytes->data()), image.bytes->size());
        auto& sameHash = byHash_[std::hash<std::string_view>{}(content)];
        // Equal hashes do not prove equal bytes, so the contents are compared before a name is
        // shared. The new address is then remembered for the quick lookup.
        for (const auto& [bytes, name] : sameHash)
            if (*bytes == *image.bytes) return byBuffer_[image.bytes.get()] = name;
        // The counter moves only for new content: the first PNG asks for "image1.png", a copy of
        // it gets the same name, and the next new JPEG asks for "image2.jpg".
        std::string name =
            names.unique("image" + std::to_string(counter_++) + "." + extensionFor(image.contentType));
        sameHash.emplace_back(image.bytes.get(), name);
        return byBuffer_[image.bytes.get()] = name;
    }

private:
    std::unordered_map<const Bytes*, std::string> byBuffer_;
    std::unordered_map<std::size_t, std::vector<std::pair<const Bytes*, std::string>>> byHash_;
    std::uint64_t counter_ = 1;
};

// Call slide() and skipped() in list order, then result() once, since it moves the collected
// blocks and losses out.
class Converter {
public:
    explicit Converter(bool includeNotes) : includeNotes_(includeNotes) {}

    void slide(const Slide& slide) {
        std::optional<std::string> title;
        bool titleSeen = false;
        // Body blocks wait here because the title shape may come after others in the tree, yet its
        // heading must go first.
        Json::Array body;
        // A std::function so that the lambda can call itself for groups, whose members land in the
        // same flat sequence.
        std::function<void(const std::vector<Shape>&)> walk = [&](const std::vector<Shape>& shapes) {
            for (const Shape& shape : shapes) {
                if (const auto* group = std::get_if<Group>(&shape)) {
                    walk(group->shapes);
                } else if (const auto* picture = std::get_if<Picture>(&shape)) {
                    body.push_back(image(*picture));
                } else if (const auto* text = std::get_if<TextShape>(&shape)) {
                    // The first title shape is used up even when it is blank: the slide then
                    // counts as untitled. A later title shape is treated as body text.
                    if (!titleSeen && isTitle(*text)) {
                        titleSeen = true;
                        title = titleOf(*text);
                    } else if (text->txBody) {
                        for (const drawingml::TextParagraph& paragraph : text->txBody->paragraphs) {
                            std::string line = paragraph.text();
                            if (!line.empty()) body.push_back(core::paragraph({core::run(std::move(line))}));
                        }
                    }
                } else {
                    losses_.push_back({"slides/media-dropped", kindOf(shape)});
                }
            }
        };
        walk(slide.shapes);
        if (title) blocks_.push_back(core::heading(2, {core::run(std::move(*title))}));
        else losses_.push_back({"slides/untitled", ""});
        for (Json& block : body) blocks_.push_back(std::move(block));
        if (slide.notes) {
            // The notes become one paragraph in a single run, with their line feeds kept inside
            // it.
            if (includeNotes_)
                blocks_.push_back(core::node("blockquote", Json::object(), {core::paragraph({core::run(*slide.notes)})}));
            else
                losses_.push_back({"slides/notes-omitted", ""});
        }
    }

    void skipped(const SkippedSlide& slide) {
        losses_.push_back({"slides/skipped", "slide " + std::to_string(slide.number) + ": " + slide.reason});
    }

    core::Conversion result() { return {core::doc(std::move(blocks_)), std::move(losses_)}; }

private:
    static std::optional<std::string> titleOf(const TextShape& shape) {
        if (!shape.txBody) return std::nullopt;
        std::string joined;
        // Paragraphs are joined by a space because a heading is one line: "Results" and "2nd
        // quarter" give "Results 2nd quarter". Text that is blank after trimming counts as no
        // title.
        for (std::size_t i = 0; i < shape.txBody->paragraphs.size(); ++i) {
            if (i) joined += ' ';
            joined += shape.txBody->paragraphs[i].text();
        }
        std::string_view trimmed = core::trimWhite(joined);
        if (trimmed.empty()) return std::nullopt;
        return std::string(trimmed);
    }

    // Called only for what walk() has not handled, so anything that is neither table nor chart is
    // a GraphicFrame.
    static std::string kindOf(const Shape& shape) {
        if (std::holds_alternative<Table>(shape)) return "table";
        if (std::holds_alternative<Chart>(shape)) return "chart";
        return "graphicFrame";
    }

    Json image(const Picture& picture) {
        const drawingml::ShapeIdentity& identity = picture.identity;
        // A picture without bytes keeps its place and description, with a loss recorded beside it.
        // Its name comes from the same names_ as the registry's, so both kinds are kept apart by
        // one pool.
        if (!picture.image) {
            std::string name = identity.name.empty() ? "image" : identity.name;
            losses_.push_back({"image/bytes-unavailable", name});
            return core::picture(names_.unique(std::move(name)), identity.description, "pptx", {});
        }
        core::PictureBytes data{picture.image->bytes, picture.image->contentType};
        return core::picture(registry_.nameOf(*picture.image, names_), identity.description, "pptx", data,
                             &pictureBytes_);
    }

    bool includeNotes_;
    Json::Array blocks_;
    std::vector<Loss> losses_;
    core::PictureNames names_;
    PictureRegistry registry_;
    core::PictureBytesCache pictureBytes_;
};

}  // namespace

core::Conversion pptxToIr(const PptxModel& model, const Json& options) {
    Converter converter(options["includeNotes"] == Json(true));
    const Presentation& presentation = model.presentation;
    auto skipped = presentation.skippedSlides.begin();
    // Runs one step past the last slide so that entries skipped at the end are reported too. With
    // slides A and B and a skipped entry at position 1, step 0 converts A, step 1 reports the
    // entry and converts B, and step 2 finds nothing left. This relies on skippedSlides being
    // ordered by position.
    for (std::size_t i = 0; i <= presentation.slides.size(); ++i) {
        for (; skipped != presentation.skippedSlides.end() && skipped->position == i; ++skipped)
            converter.skipped(*skipped);
        if (i < presentation.slides.size()) converter.slide(presentation.slides[i]);
    }
    return converter.result();
}

}  // namespace qor::ooxml::pptx
