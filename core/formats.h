// What a format brings to the conversion entry: a reader module that parses
// the file's bytes into the format's document model, and a converter module
// that turns that model into the IR with its losses.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/ir.h"
#include "fw/byte_source.h"
#include "fw/module_runtime.h"

namespace qor::core {

// Base of every format's document model.
class DocumentModel {
public:
    virtual ~DocumentModel() = default;
};

class DocumentReader : public fw::Module {
public:
    // The model is the caller's own: it may hand it on to a converter's
    // convertOwned. It may view `bytes`, which the caller keeps alive for
    // as long as the model (and a conversion of it) lives.
    virtual std::unique_ptr<DocumentModel> read(std::span<const std::uint8_t> bytes, const Json& options) = 0;
    // The same from a source read piece by piece, for readers that can;
    // none (the default) when the caller must read the whole file for `read`.
    virtual std::unique_ptr<DocumentModel> readSource(const std::shared_ptr<fw::ByteSource>&, const Json&) {
        return nullptr;
    }
    // The same for a model that goes to a converter's convertStreamed: the
    // reader may leave the bulk of the file (a document's body) to be read
    // while it is converted.
    virtual std::unique_ptr<DocumentModel> readForStreaming(std::span<const std::uint8_t> bytes, const Json& options) {
        return read(bytes, options);
    }
    // The document's own title (core properties, metadata), untrimmed; none
    // when the format or the file has none.
    virtual std::optional<std::string> title(const DocumentModel&) const { return std::nullopt; }
};

struct Conversion {
    Json ir;
    std::vector<Loss> losses;
    // What the converter could read of the source (PDF: each page's text
    // operators and how many decoded); null when it keeps no such record.
    Json coverage;
};

// Takes each top-level block of a document once it is final.
using BlockSink = std::function<void(Json block)>;

// What a conversion that hands its blocks to a sink makes, with the blocks
// collected as the document's children: for callers that want the whole IR.
inline Conversion collectingBlocks(const std::function<Conversion(const BlockSink&)>& convert) {
    Json::Array blocks;
    Conversion conversion = convert([&](Json block) { blocks.push_back(std::move(block)); });
    conversion.ir.set("children", Json(std::move(blocks)));
    return conversion;
}

class IrConverter : public fw::Module {
public:
    virtual Conversion convert(const DocumentModel& model, const Json& options) = 0;
    // The same on a model the caller gives up: a converter may free what it
    // has converted as it goes, so that the model and the IR are not both
    // whole in memory.
    virtual Conversion convertOwned(std::unique_ptr<DocumentModel> model, const Json& options) {
        return convert(*model, options);
    }
    // The same, handing each top-level block to `sink` as soon as it is
    // final instead of keeping it: the returned document has no children.
    // A converter that can convert piece by piece then holds one block's
    // IR at a time; the others convert whole first.
    virtual Conversion convertStreamed(std::unique_ptr<DocumentModel> model, const Json& options,
                                       const BlockSink& sink) {
        Conversion conversion = convertOwned(std::move(model), options);
        if (const Json* children = conversion.ir.find("children"); children && children->isArray()) {
            Json blocks = *children;
            conversion.ir.set("children", Json::array());
            // Each block is let go once handed on.
            for (Json& block : blocks.mutableArray()) sink(std::exchange(block, Json()));
        }
        return conversion;
    }
};

}  // namespace qor::core
