// The intermediate representation (IR) every converter produces and the
// Markdown writer consumes. Nodes are JSON records: `kind`, one member per
// property of the kind, `children` for containers and optional `escapes`.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fw/json.h"

namespace qor::core {

using fw::Json;

inline constexpr std::string_view IR_VERSION = "radoz-ir/v2";

// The `escapes` keys of an image that carry its picture bytes, named after
// the source format, in the order the writer looks for them.
inline constexpr std::array<std::string_view, 4> PICTURE_SOURCES{"docx", "odt", "pdf", "pptx"};

// The fifteen node kinds, in their canonical order.
const std::vector<std::string>& irKinds();
bool isBlockKind(std::string_view kind);
bool isInlineKind(std::string_view kind);
bool isContainerKind(std::string_view kind);

// A loss: what a converter or the writer could not express.
struct Loss {
    std::string code;    // area "/" name, e.g. "image/dropped"
    std::string detail;  // what was lost
    friend bool operator==(const Loss&, const Loss&) = default;
};

// A new node of `kind`: every property from `props` or its default, `escapes`
// copied when present, and `children` for containers. No validation.
// Fails with `radoz-ir: unknown node kind "{kind}"`.
Json node(std::string_view kind, const Json& props = Json::object(), Json::Array children = {});
// The `document` node.
Json doc(Json::Array blocks, const Json& props = Json::object());

// Visits the root, then every node reachable through `children`, depth first.
// Returning false from the visitor skips the node's descendants.
using IrVisitor = std::function<bool(const Json& node, const Json* parent, int depth)>;
void walk(const Json& root, const IrVisitor& visitor);

struct IrValidationError {
    std::string path;     // "$.children[0]..."
    std::string code;     // "bad-prop", "bad-child", ...
    std::string message;
};
struct IrValidation {
    bool ok = true;
    std::vector<IrValidationError> errors;
};
// Checks every node against the schema, rule by rule. A "bad-child" error carries the child's
// path; kinds in its message are joined by ", " ("table accepts [row], got
// paragraph"); a child without a kind reads "got undefined".
IrValidation validate(const Json& root);

// Every `field` turned into a `run` with the same formatting and text.
Json withFieldsAsRuns(const Json& tree);

struct NotesRemoved {
    Json ir;
    // "footnote" or "endnote", in document order: a document's children
    // first, then its header and footer regions (default, first, even).
    std::vector<std::string> dropped;
};
NotesRemoved withoutNotes(const Json& tree);

// The IR's JSON text form. Picture bytes (`escapes.{format}.bytes`) travel as
// base64 text. Reading parses, restores the bytes and validates: it fails with
// fw::Error "radoz-ir/invalid", message "radoz-ir: invalid IR document:
// {path}: {message}" of the first error (plus " (and N more)"), whose context
// is { "errors": [{ path, code, message }...] }. Malformed JSON fails with the
// parser's "json/parse-error".
Json readIrJson(std::string_view text);
std::string writeIrJson(const Json& ir, int indent = 0);
// Restores binary picture bytes (every `escapes.{PICTURE_SOURCES}.bytes`
// that is text) in a tree read from JSON text, sharing what it leaves alone.
// Text that is not base64 fails with "radoz-ir/invalid" as above, with the
// error code "bad-escapes".
Json withBinaryEscapes(const Json& tree);

}  // namespace qor::core
