// Styles, numbering and settings of a Word document, and the lookups the
// conversion performs on them: style names, property inheritance along
// style chains, list kinds of numbering levels and the theme fonts.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "fw/xml.h"
#include "ooxml/docx_model.h"

namespace qor::ooxml::docx {

// Each parses the part's root element; a root of another name fails with
// ParseError "docx/styles-bad-root", "docx/numbering-bad-root" or
// "docx/settings-bad-root".
Styles parseStyles(const fw::xml::Node& root, NodeKeeper& keep);
Numbering parseNumbering(const fw::xml::Node& root, NodeKeeper& keep);
Settings parseSettings(const fw::xml::Node& root, NodeKeeper& keep);

// The lookups over one model; built once per conversion. A missing part
// behaves as an empty one, and a chain of styles that loops simply ends.
class StyleIndex {
public:
    explicit StyleIndex(const DocxModel& model);

    // The style's name, trimmed and lower-cased ("heading 1"), by style id.
    const std::string* styleName(std::string_view styleId) const;

    // A paragraph property from the style chain of `pStyle` (or the default
    // paragraph style when it names none).
    template <class T>
    std::optional<T> paragraphProperty(const std::optional<std::string>& pStyle,
                                       const std::function<std::optional<T>(const ParaProps&)>& get) const {
        std::optional<T> found;
        walkParagraphChain(pStyle, [&](const Style& style) {
            if (style.pPr) found = get(*style.pPr);
            return found.has_value();
        });
        return found;
    }

    // A run property from the run's own properties, else its character
    // style chain (paragraph styles left out).
    template <class T>
    std::optional<T> characterProperty(const RunProps* own,
                                       const std::function<std::optional<T>(const RunProps&)>& get) const {
        if (own)
            if (auto value = get(*own)) return value;
        std::optional<T> found;
        if (own && own->rStyle)
            walkChain(characterStyles_, *own->rStyle, [&](const Style& style) {
                if (style.rPr) found = get(*style.rPr);
                return found.has_value();
            });
        return found;
    }

    // A toggle property (bold, italic, strike) of a run: the run's own value
    // when it sets one, else on when an odd number of the styles along its
    // character style chain switch it on, each such style toggling the state
    // its base left.
    bool characterToggle(const RunProps* own, const std::function<std::optional<bool>(const RunProps&)>& get) const {
        if (own)
            if (auto value = get(*own)) return *value;
        bool on = false;
        if (own && own->rStyle)
            walkChain(characterStyles_, *own->rStyle, [&](const Style& style) {
                if (style.rPr && get(*style.rPr).value_or(false)) on = !on;
                return false;
            });
        return on;
    }

    // A run property: the run's own properties, its character style chain,
    // the paragraph's style chain, then the document defaults.
    template <class T>
    std::optional<T> runProperty(const RunProps* own, const std::optional<std::string>& pStyle,
                                 const std::function<std::optional<T>(const RunProps&)>& get) const {
        std::optional<T> found = characterProperty(own, get);
        if (found) return found;
        walkParagraphChain(pStyle, [&](const Style& style) {
            if (style.rPr) found = get(*style.rPr);
            return found.has_value();
        });
        if (found) return found;
        if (defaultRPr_) return get(*defaultRPr_);
        return std::nullopt;
    }

    struct ListKind {
        bool ordered = false;
        bool resolved = false;
    };
    // Whether a level of a numbering is ordered; unresolved when the
    // numbering id has no definition.
    ListKind listKind(std::string_view numId, std::int64_t level) const;

    // The theme's major or minor latin typeface for a theme font reference
    // ("majorHAnsi", "minorAscii", ...), or none.
    std::optional<std::string> themeFont(std::string_view reference) const;

private:
    using StyleMap = std::map<std::string, const Style*, std::less<>>;
    void walkChain(const StyleMap& styles, std::string_view startId,
                   const std::function<bool(const Style&)>& visit) const;
    void walkParagraphChain(const std::optional<std::string>& pStyle,
                            const std::function<bool(const Style&)>& visit) const;
    void loadThemeFonts() const;

    const DocxModel& model_;
    std::map<std::string, std::string, std::less<>> names_;
    StyleMap paragraphStyles_, characterStyles_;
    const Style* defaultParagraphStyle_ = nullptr;
    const RunProps* defaultRPr_ = nullptr;
    std::map<std::string, std::map<std::int64_t, bool>, std::less<>> listLevels_;
    mutable bool themeLoaded_ = false;
    mutable std::optional<std::string> majorFont_, minorFont_;
};

}  // namespace qor::ooxml::docx
