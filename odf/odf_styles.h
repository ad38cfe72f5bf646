// Style resolution: which of the four character flags (bold, italic,
// strike-through, monospace) a text style carries, whether a list style is
// numbered and with which format, whether a cell style draws a plain border,
// and whether a table style only aligns the table to the margins.
//
// The plain test accepts a style that says nothing but that; the semantic
// test (on request) follows the parent chain and accepts the properties among
// any others. Automatic styles that a plain answer captured completely are
// "consumed": the reader need not keep them.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fw/xml.h"

namespace qor::odf {

using fw::xml::Node;

// Longest parent chain the semantic test follows (chains that loop end earlier).
inline constexpr std::size_t kMaxStyleChain = 16;

enum class PropertyKind { Paragraph, Text, Table, TableColumn, TableRow, TableCell, Graphic };
inline constexpr std::size_t kPropertyKinds = 7;

// One style:style element, as the tests need it.
struct StyleRecord {
    std::string_view name;
    std::string_view family;
    std::optional<std::string_view> parent;
    std::array<const Node*, kPropertyKinds> properties{};  // the last element of each kind
    std::vector<std::string_view> extraAttrs;              // names of attributes not modelled
    bool extraChildren = false;  // other children, or element children of property elements

    static StyleRecord from(const Node& style);
    const Node* props(PropertyKind kind) const { return properties[static_cast<std::size_t>(kind)]; }
};

enum class StyleSource { Auto, Named, Kept };

struct TextFlags {
    bool bold = false, italic = false, strike = false, monospace = false;
    StyleSource source = StyleSource::Named;
};

struct ListNumbering {
    bool ordered = false;
    std::string numFormat;  // ordered lists only
    StyleSource source = StyleSource::Named;
};

class StyleResolver {
public:
    // `automaticStyles` are the children of content.xml's
    // office:automatic-styles, `fontFaces` the style:font-face elements of content.xml then styles.xml,
    // `namedStyles` the children of styles.xml's office:styles.
    StyleResolver(const std::vector<const Node*>& automaticStyles, const std::vector<const Node*>& fontFaces,
                  const std::vector<const Node*>& namedStyles, bool semantic);

    std::optional<TextFlags> textFlags(std::string_view styleName);
    std::optional<ListNumbering> listNumbering(std::string_view listStyleName);
    std::optional<ListNumbering> listLevel(std::string_view listStyleName, std::int64_t level) const;
    std::optional<StyleSource> cellBorders(std::string_view cellStyleName);
    std::optional<StyleSource> tableAlign(std::string_view tableStyleName);

    // Automatic style names whose content a result captured completely.
    const std::set<std::string, std::less<>>& consumed() const { return consumed_; }
    void restoreConsumed(std::set<std::string, std::less<>> saved) { consumed_ = std::move(saved); }

private:
    const StyleRecord* automatic(std::string_view name) const;
    std::vector<const StyleRecord*> named(std::string_view name) const;
    bool isMonospaceFont(std::string_view fontName) const;
    std::optional<TextFlags> plainTextFlags(const StyleRecord& style, bool isNamed) const;
    std::optional<TextFlags> semanticTextFlags(std::string_view styleName) const;

    bool semantic_;
    std::map<std::string, StyleRecord, std::less<>> automatic_;
    std::map<std::string, const Node*, std::less<>> automaticLists_;
    std::map<std::string, const Node*, std::less<>> fontFaces_;
    std::multimap<std::string, StyleRecord, std::less<>> named_;
    std::multimap<std::string, const Node*, std::less<>> namedLists_;
    std::set<std::string, std::less<>> consumed_;
};

// Whether a style sets weight, posture or strike-through in any form; used
// to report spans whose formatting the resolver could not turn into flags.
// Holds every automatic and named style:style by name (the first wins).
class FormatTest {
public:
    void add(const Node& style);
    // False when the name is unknown or a style of its chain sets one of those
    // properties, whatever the value.
    bool passes(std::string_view styleName) const;

private:
    std::map<std::string, const Node*, std::less<>> styles_;
};

}  // namespace qor::odf
