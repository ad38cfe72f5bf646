// The archive and markup facilities as runtime modules: `zip` (type
// "fw.io.compress", depending on `deflate` and `crc32`), `xml` and `utf8` (type
// "fw.io.codec"), each version "1.0.0". Their instances offer the same
// operations as the free functions of fw/zip.h, fw/xml.h and fw/utf8.h.
#pragma once

#include <vector>

#include "fw/module_runtime.h"
#include "fw/utf8.h"
#include "fw/xml.h"
#include "fw/zip.h"

namespace qor::fw {

class ZipModule : public Module {
public:
    ZipEntries unzipSync(std::span<const std::uint8_t> data, const UnzipOptions& o = {}) const {
        return fw::unzipSync(data, o);
    }
    Bytes zipSync(const ZipTree& tree, const ZipEntryOptions& o = {}) const { return fw::zipSync(tree, o); }
    std::future<ZipEntries> unzip(Bytes data, UnzipOptions o = {}) const { return fw::unzip(std::move(data), std::move(o)); }
    std::future<Bytes> zip(ZipTree tree, ZipEntryOptions o = {}) const { return fw::zip(std::move(tree), std::move(o)); }
};

class XmlModule : public Module {
public:
    xml::Document parse(std::string_view text, const XmlLimits& limits = {}) const { return xml::parse(text, limits); }
    std::string serialize(const xml::Node& element) const { return xml::serialize(element); }
    std::string serializeNode(const xml::Node& node) const { return xml::serializeNode(node); }
    xml::Node* findChild(const xml::Node& element, std::string_view name) const { return xml::findChild(element, name); }
    std::vector<xml::Node*> findAll(const xml::Node& element, std::string_view name) const {
        return xml::findAll(element, name);
    }
    std::string textContent(const xml::Node* node) const { return xml::textContent(node); }
    std::string encodeText(std::string_view text) const { return xml::encodeText(text); }
    std::string encodeAttr(std::string_view text) const { return xml::encodeAttr(text); }
    std::string decodeEntities(std::string_view text) const { return xml::decodeEntities(text); }
};

class Utf8Module : public Module {
public:
    std::vector<std::uint8_t> toBytes(std::string_view text) const { return utf8::toBytes(text); }
    std::string fromBytes(std::span<const std::uint8_t> bytes) const { return utf8::fromBytes(bytes); }
};

// The three definitions. `zip` carries its dependencies' definitions, so
// `registerDeep` brings in the compression modules it needs.
std::vector<DefinitionPtr> archiveModules();

}  // namespace qor::fw
