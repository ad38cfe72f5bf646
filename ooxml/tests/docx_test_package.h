// Small WordprocessingML packages built in memory for the reader and
// converter tests, and a ZIP writer whose central directory may declare
// sizes the data does not have (for the archive-limit tests).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ooxml/opc_package.h"

namespace qor::ooxml::testing {

// Builds DOCX packages in memory in two steps. docxEntries lists the parts as pairs of entry name
// and bytes, and zipOf turns such a list into an archive through writeZip. Between the steps a
// test may change or add entries. A test that needs sizes the data does not have fills in
// ZipEntrySpec itself and calls writeZip directly. XML text is pasted together without escaping,
// so callers pass well-formed fragments, or broken ones on purpose.
inline Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Types go by file extension alone, with no override for the main document, which therefore counts
// as plain XML. What marks it as the main part is the relationship in kPackageRels.
inline constexpr const char* kContentTypes =
    R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/></Types>)";

// The target must match the entry name docxEntries gives the main document.
inline constexpr const char* kPackageRels =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
    R"(</Relationships>)";

// A std::string and not a character pointer, so that it can be joined to literals with "+". It has
// no space at either end; the caller writes the one after the element name.
inline const std::string kWordNamespaces =
    R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
    R"(xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006")";

// A relationship element of the main document.
inline std::string rel(const std::string& id, const std::string& type, const std::string& target,
                       const std::string& mode = "") {
    // An empty `mode` leaves TargetMode out, which means a target inside the package; links to the
    // outside need "External". `type` is only the last segment of the type's address, such as
    // "image".
    return R"(<Relationship Id=")" + id + R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/)" +
           type + R"(" Target=")" + target + "\"" + (mode.empty() ? "" : " TargetMode=\"" + mode + "\"") + "/>";
}

// A relationships part of these relationship elements.
inline std::string relsOf(const std::string& body) {
    // For the relationships of further parts. docxEntries wraps `documentRels` in the same element
    // itself, so it takes bare rel() elements and not the result of this function.
    return R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" + body +
           "</Relationships>";
}

// A DOCX package whose body holds `body`, with further parts (entry name,
// text) and main-document relationships.
inline std::vector<std::pair<std::string, Bytes>> docxEntries(const std::string& body,
                                                             std::vector<std::pair<std::string, std::string>> parts = {},
                                                             const std::string& documentRels = "") {
    // The order matters to callers: the main document is the third entry, and tests replace it by
    // index. The relationships part is written even when it has no relationships.
    std::vector<std::pair<std::string, Bytes>> entries = {
        {"[Content_Types].xml", bytesOf(kContentTypes)},
        {"_rels/.rels", bytesOf(kPackageRels)},
        {"word/document.xml", bytesOf("<w:document " + kWordNamespaces + "><w:body>" + body + "</w:body></w:document>")},
        {"word/_rels/document.xml.rels",
         bytesOf(R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" + documentRels +
                 "</Relationships>")},
    };
    // Further parts are appended, so a name already used above gives a second entry and does not
    // replace the first.
    for (auto& [name, text] : parts) entries.emplace_back(name, bytesOf(text));
    return entries;
}

// The two sizes go into the local header as well as the directory. They affect neither the bytes
// stored nor the offsets, which follow from `data`, and the checksum is also taken from the real
// data.
struct ZipEntrySpec {
    std::string name;
    Bytes data;                    // stored as is
    std::uint32_t declaredSize;    // uncompressed size written in the directory
    std::uint32_t compressedSize;  // compressed size written in the directory
};

// A stored (method 0) archive; sizes in the directory are as given.
inline Bytes writeZip(const std::vector<ZipEntrySpec>& entries) {
    auto crc32 = [](const Bytes& data) {
        std::uint32_t crc = 0xFFFFFFFFu;
        for (std::uint8_t byte : data) {
            crc ^= byte;
            // Subtracting the low bit from zero gives all ones or zero, which applies the
            // polynomial only when that bit was set. Empty data ends with a checksum of 0.
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    Bytes out, directory;
    auto put16 = [](Bytes& b, std::uint32_t v) { b.push_back(v & 0xFF), b.push_back((v >> 8) & 0xFF); };
    // Low half first, as ZIP is little-endian: 0x04034B50 is written as the bytes 50 4B 03 04,
    // which begin with "PK".
    auto put32 = [&](Bytes& b, std::uint32_t v) { put16(b, v & 0xFFFF), put16(b, v >> 16); };
    for (const ZipEntrySpec& entry : entries) {
        // Taken before the local header is written, since the directory record must point at the
        // header's first byte.
        std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        std::uint32_t crc = crc32(entry.data);
        put32(out, 0x04034B50), put16(out, 20), put16(out, 0), put16(out, 0), put32(out, 0), put32(out, crc);
        put32(out, entry.compressedSize), put32(out, entry.declaredSize);
        put16(out, static_cast<std::uint32_t>(entry.name.size())), put16(out, 0);
        out.insert(out.end(), entry.name.begin(), entry.name.end());
        out.insert(out.end(), entry.data.begin(), entry.data.end());
        // Directory records collect in a buffer of their own, because the directory has to follow
        // the last entry's data.
        put32(directory, 0x02014B50), put16(directory, 20), put16(directory, 20), put16(directory, 0);
        put16(directory, 0), put32(directory, 0), put32(directory, crc), put32(directory, entry.compressedSize);
        put32(directory, entry.declaredSize), put16(directory, static_cast<std::uint32_t>(entry.name.size()));
        put16(directory, 0), put16(directory, 0), put16(directory, 0), put16(directory, 0), put32(directory, 0);
        put32(directory, offset);
        directory.insert(directory.end(), entry.name.begin(), entry.name.end());
    }
    std::uint32_t directoryOffset = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    std::uint32_t count = static_cast<std::uint32_t>(entries.size());
    // The count is written twice, for this disk and for the whole archive, and put16 keeps its low
    // 16 bits, so it holds up to 65535 entries. With no entries this 22-byte record is the entire
    // archive.
    put32(out, 0x06054B50), put16(out, 0), put16(out, 0), put16(out, count), put16(out, count);
    put32(out, static_cast<std::uint32_t>(directory.size())), put32(out, directoryOffset), put16(out, 0);
    return out;
}

// An honest stored archive of the entries.
inline Bytes zipOf(const std::vector<std::pair<std::string, Bytes>>& entries) {
    std::vector<ZipEntrySpec> specs;
    for (const auto& [name, data] : entries)
        specs.push_back({name, data, static_cast<std::uint32_t>(data.size()), static_cast<std::uint32_t>(data.size())});
    return writeZip(specs);
}

}  // namespace qor::ooxml::testing
