// Small OpenDocument packages built in memory for the package, reader and
// converter tests. The stored-archive writer (with sizes the directory may
// misstate) is the one the Office Open XML tests use.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ooxml/tests/docx_test_package.h"

namespace qor::odf::testing {

using ooxml::testing::bytesOf;
using ooxml::testing::writeZip;
using ooxml::testing::ZipEntrySpec;
using ooxml::testing::zipOf;

// Every piece but the last ends in a space, so the joined literals form one valid attribute list
// with no space at either end; callers put one before it. Test bodies may use just these prefixes,
// plus any they declare themselves.
inline const std::string kNamespaces =
    R"(xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
    R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" )"
    R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" )"
    R"(xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" )"
    R"(xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" )"
    R"(xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" )"
    R"(xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" )"
    R"(xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" )"
    R"(xmlns:xlink="http://www.w3.org/1999/xlink")";

// `entries` is raw XML placed after the entry for the package root, so a caller passes whole
// manifest:file-entry elements.
inline std::string manifestXml(const std::string& entries = "") {
    return R"(<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.3">)"
           R"(<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.text"/>)" +
           entries + "</manifest:manifest>";
}

// The arguments are spliced in as markup without escaping, so literal text holding & or < must
// arrive already escaped. An argument left empty gives an empty element, not a missing one.
inline std::string contentXml(const std::string& body, const std::string& automaticStyles = "",
                              const std::string& fontFaces = "") {
    return "<office:document-content " + kNamespaces + "><office:font-face-decls>" + fontFaces +
           "</office:font-face-decls><office:automatic-styles>" + automaticStyles +
           "</office:automatic-styles><office:body><office:text>" + body +
           "</office:text></office:body></office:document-content>";
}

// Fills office:styles, the home of named styles, whereas contentXml fills office:automatic-styles.
// A test of style inheritance needs both.
inline std::string stylesXml(const std::string& styles, const std::string& fontFaces = "") {
    return "<office:document-styles " + kNamespaces + "><office:font-face-decls>" + fontFaces +
           "</office:font-face-decls><office:styles>" + styles + "</office:styles></office:document-styles>";
}

using Entries = std::vector<std::pair<std::string, Bytes>>;

// The entries of a text package: mimetype, manifest, content.xml and `more`.
inline Entries odtEntries(const std::string& content, Entries more = {},
                          const std::string& mimetype = "application/vnd.oasis.opendocument.text",
                          const std::string& manifestEntries = "") {
    // OpenDocument wants mimetype to be the first entry of the archive, so keep it at the head of
    // this list.
    Entries entries = {{"mimetype", bytesOf(mimetype)},
                       {"META-INF/manifest.xml", bytesOf(manifestXml(manifestEntries))},
                       {"content.xml", bytesOf(content)}};
    // Extra entries are appended without a check for names already present: a second content.xml
    // in `more` would stand beside the first, not replace it.
    for (auto& entry : more) entries.push_back(std::move(entry));
    return entries;
}

// A spreadsheet or presentation package whose office:body holds `body`.
inline Bytes odfOfKind(std::string_view mimetype, const std::string& body) {
    // `body` must bring its own element for the kind, such as office:spreadsheet, because
    // contentXml would wrap it in office:text.
    return zipOf(odtEntries("<office:document-content " + kNamespaces + "><office:body>" + body +
                                "</office:body></office:document-content>",
                            {}, std::string(mimetype)));
}

// Shortcut without font faces or manifest entries; a test that needs those calls odtEntries and
// zipOf itself.
inline Bytes odt(const std::string& body, const std::string& automaticStyles = "", Entries more = {}) {
    return zipOf(odtEntries(contentXml(body, automaticStyles), std::move(more)));
}

}  // namespace qor::odf::testing
