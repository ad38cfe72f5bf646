/*
 * Reads a presentation package into slides while content.xml streams past. readOdp opens the
 * package first; the callback then turns each finished draw:page into a Slide before its nodes are
 * freed, so slides hold copied strings and no node pointers. slideFrame borrows parseFrame to
 * classify a frame's child and takes texts from text boxes only.
 */
#include "odf/odp_reader.h"

#include "odf/odf_names.h"
#include "odf/odf_text.h"

namespace qor::odf {

namespace {

std::vector<std::string> childTexts(const Node& element) {
    std::vector<std::string> texts;
    for (const Node* child : element.children)
        if (child->isElement()) texts.push_back(fw::xml::textContent(*child));
    return texts;
}

SlideFrame slideFrame(const Node& element) {
    SlideFrame out;
    out.title = attrOf(element, "presentation:class") == "title";
    // A table on a slide is not read; the preview picture that Impress
    // stores beside it is no picture of the slide's own.
    if (childNamed(element, "table:table")) return out;
    const Frame frame = parseFrame(element);
    switch (frame.kind) {
        case Frame::ChildKind::None: break;
        case Frame::ChildKind::Image: out.kind = SlideFrame::Kind::Image; break;
        case Frame::ChildKind::Object: out.kind = SlideFrame::Kind::Object; break;
        case Frame::ChildKind::TextBox:
            out.kind = SlideFrame::Kind::TextBox;
            // child is set whenever kind is not None. parseFrame makes no copies, so it points
            // into the page, which is still there while the callback runs.
            out.texts = childTexts(*frame.child);
            break;
    }
    return out;
}

Slide slide(const Node& page) {
    Slide out;
    out.name = attrOr(page, "draw:name");
    for (const Node* child : page.children) {
        // The first presentation:notes wins; notes is set even if that element has no children,
        // which leaves an empty list rather than no value.
        if (isNamed(child, "draw:frame"))
            out.frames.push_back(slideFrame(*child));
        else if (isNamed(child, "presentation:notes") && !out.notes)
            out.notes = childTexts(*child);
    }
    return out;
}

}  // namespace

std::unique_ptr<PresentationDocument> readOdp(std::span<const std::uint8_t> bytes, const PackageLimits& limits) {
    auto document = std::make_unique<PresentationDocument>();
    document->opened = openPackageAs(bytes, DocumentKind::Presentation, limits);
    OpenedDocument& opened = document->opened;

    // Each page is read as it closes and then freed.
    fw::xml::StreamedChildren streamed{
        "office:presentation", 2, [&](fw::xml::Document&, std::span<Node* const> ancestors, Node& child) {
            if (isNamed(ancestors[1], "office:body") && isNamed(child, "draw:page"))
                document->slides.push_back(slide(child));
        }};
    streamContent(opened, DocumentKind::Presentation, streamed);

    releaseContent(opened);
    return document;
}

}  // namespace qor::odf
