/*
 * Builds, checks, walks and rewrites the tree of JSON nodes that stands for a document. One table,
 * `schema`, drives both sides: `node` fills in a kind's members and defaults from it, and the
 * validator tests a tree against the same entries. The rewrites go through `mapLists` and copy
 * just the nodes on the way to a change, returning nothing for a part left as it was. JSON text is
 * parsed, has its base64 picture bytes decoded, and is then validated, so a caller gets a valid
 * tree or an error. The tables are built once and must not change afterwards, as other code keeps
 * pointers into them.
 */
#include "core/ir.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "fw/error.h"

namespace qor::core {

namespace {

// ---------------------------------------------------------------- schema

// The property types, named as validation messages write them.
enum class PropType { String, Boolean, StringOrNull, Level, Flag, Align, Size, Font, Color, Script, Page, Region,
                      FieldName, NoteClass, Mark };

// The switch has no default, which lets a compiler point out a type added to the enum but not
// here.
std::string_view typeName(PropType type) {
    switch (type) {
        case PropType::String: return "string";
        case PropType::Boolean: return "boolean";
        case PropType::StringOrNull: return "string|null";
        case PropType::Level: return "level";
        case PropType::Flag: return "flag";
        case PropType::Align: return "align";
        case PropType::Size: return "size";
        case PropType::Font: return "font";
        case PropType::Color: return "color";
        case PropType::Script: return "script";
        case PropType::Page: return "page";
        case PropType::Region: return "region";
        case PropType::FieldName: return "fieldName";
        case PropType::NoteClass: return "noteClass";
        case PropType::Mark: return "mark";
    }
    return "";
}

// `node` copies `fallback` for a property it is not given, so a fallback has to satisfy its own
// `type`, or default nodes would fail validation. `key` is initialised from `name` and must stay
// declared after it.
struct Prop {
    std::string_view name;
    PropType type;
    Json fallback;  // the default
    fw::JsonKey key{name};  // made once: nodes are built by the thousand
};

// The order of `props` is the order in which `node` writes the members. `accepts` stays empty for
// leaves, which the validator leaves before it would read it.
struct KindSpec {
    std::string_view kind;
    std::vector<Prop> props;
    bool container;
    std::vector<std::string_view> accepts;  // child kinds of a container
};

// "image" is in both this list and the inline one, so an image may stand alone between paragraphs
// or inside one.
const std::vector<std::string_view> kBlockKinds{"heading", "paragraph", "list", "table",
                                                "codeBlock", "blockquote", "hr", "image"};
const std::vector<std::string_view> kInlineKinds{"run", "image", "field", "note"};

// A run takes the properties with `link`, a field without it; that is why turning a field into a
// run must not carry a link over.
std::vector<Prop> formatting(bool withLink) {
    std::vector<Prop> props{{"bold", PropType::Boolean, false},
                            {"italic", PropType::Boolean, false},
                            {"strike", PropType::Boolean, false},
                            {"code", PropType::Boolean, false}};
    if (withLink) props.push_back({"link", PropType::StringOrNull, nullptr});
    props.insert(props.end(), {{"size", PropType::Size, nullptr},
                               {"font", PropType::Font, nullptr},
                               {"color", PropType::Color, nullptr},
                               {"underline", PropType::Flag, false},
                               {"script", PropType::Script, nullptr}});
    return props;
}

std::vector<Prop> concat(std::vector<Prop> a, const std::vector<Prop>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// In the canonical order of KINDS.
const std::vector<KindSpec>& schema() {
    // The position of an entry matters: `kindValue` indexes by it and `irKinds` returns the kinds
    // in this order. Block and inline containers share the two kind lists, so a kind added there
    // is accepted in each of them at once.
    static const std::vector<KindSpec> kinds{
        {"document",
         {{"page", PropType::Page, nullptr}, {"header", PropType::Region, nullptr}, {"footer", PropType::Region, nullptr}},
         true, kBlockKinds},
        {"heading",
         {{"level", PropType::Level, 1}, {"align", PropType::Align, nullptr}, {"breakBefore", PropType::Flag, false}},
         true, kInlineKinds},
        {"paragraph", {{"align", PropType::Align, nullptr}, {"breakBefore", PropType::Flag, false}}, true, kInlineKinds},
        {"run", concat({{"text", PropType::String, ""}}, formatting(true)), false, {}},
        {"field", concat({{"name", PropType::FieldName, "page"}, {"text", PropType::String, ""}}, formatting(false)),
         false, {}},
        {"note", {{"class", PropType::NoteClass, "footnote"}, {"mark", PropType::Mark, nullptr}}, true, kBlockKinds},
        {"table", {}, true, {"row"}},
        {"row", {{"header", PropType::Boolean, false}}, true, {"cell"}},
        {"cell", {}, true, kBlockKinds},
        {"list", {{"ordered", PropType::Boolean, false}}, true, {"listItem"}},
        {"listItem", {}, true, kBlockKinds},
        {"image", {{"name", PropType::String, ""}, {"alt", PropType::String, ""}}, false, {}},
        {"codeBlock", {{"info", PropType::String, ""}, {"text", PropType::String, ""}}, false, {}},
        {"blockquote", {}, true, kBlockKinds},
        {"hr", {}, false, {}},
    };
    return kinds;
}

// The pointer refers to the element inside `schema()`, which `kindValue` relies on.
const KindSpec* specOf(std::string_view kind) {
    for (const auto& spec : schema())
        if (spec.kind == kind) return &spec;
    return nullptr;
}

// The kind texts as values that every node of a kind shares.
const Json& kindValue(const KindSpec& spec) {
    // Built in step with `schema()`, one value for each entry, so both have the same indexes.
    static const std::vector<Json> values = [] {
        std::vector<Json> out;
        for (const auto& kind : schema()) out.emplace_back(kind.kind);
        return out;
    }();
    // The index is the distance from the first entry: the spec of "heading" is element 1 and
    // yields `values[1]`. A copy of a spec would give a meaningless distance, so pass the
    // reference from the table itself.
    return values[static_cast<std::size_t>(&spec - schema().data())];
}

// A missing kind, a kind that is not a string and an unknown name all give null here; the
// validator reports the three under one code.
const KindSpec* specOfNode(const Json& node) {
    const Json* kind = node.find("kind");
    return kind && kind->isString() ? specOf(kind->asString()) : nullptr;
}

bool hasKind(const Json& node, std::string_view kind) {
    const Json* k = node.find("kind");
    return k && k->isString() && k->asString() == kind;
}

// `mapLists` and `mapListsWithPaths` both go through regions and slots in this order, and their
// results must line up.
constexpr std::array<std::string_view, 2> kRegions{"header", "footer"};
constexpr std::array<std::string_view, 3> kSlots{"default", "first", "even"};

// ---------------------------------------------------------------- type rules

bool isText(const Json* v) { return v && v->isString(); }
// An absent or non-string member is no match, so optional properties test `absentOrNull` first.
bool isOneOf(const Json* v, std::initializer_list<std::string_view> values) {
    return isText(v) && std::find(values.begin(), values.end(), v->asString()) != values.end();
}
bool isFinite(const Json* v) { return v && v->isNumber() && std::isfinite(v->asNumber()); }
bool absentOrNull(const Json* v) { return !v || v->isNull(); }

// Width and height must be above zero, while a margin may be zero. `margins` has to be present but
// may be null; an empty object fails because `top` is missing.
bool isPage(const Json& page) {
    if (!page.isObject()) return false;
    for (auto side : {"width", "height"}) {
        const Json* n = page.find(side);
        if (!isFinite(n) || n->asNumber() <= 0) return false;
    }
    if (!isOneOf(page.find("orientation"), {"portrait", "landscape"})) return false;
    const Json* margins = page.find("margins");
    if (!margins) return false;
    if (margins->isNull()) return true;
    if (!margins->isObject()) return false;
    for (auto side : {"top", "right", "bottom", "left"}) {
        const Json* n = margins->find(side);
        if (!isFinite(n) || n->asNumber() < 0) return false;
    }
    return true;
}

// `default` is required as an array, even an empty one; the other two slots may be absent or null.
// The nodes in the lists are left to the validator.
bool isRegion(const Json& region) {
    if (!region.isObject()) return false;
    const Json* main = region.find("default");
    if (!main || !main->isArray()) return false;
    for (auto slot : {"first", "even"}) {
        const Json* v = region.find(slot);
        if (!absentOrNull(v) && !v->isArray()) return false;
    }
    return true;
}

// Only lower-case digits pass: "#ff0000" is a color, "#FF0000" and "#f00" are not.
bool isColor(const std::string& s) {
    return s.size() == 7 && s[0] == '#' &&
           std::all_of(s.begin() + 1, s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// `v` is null when the member is absent.
bool satisfies(PropType type, const Json* v) {
    // The types differ in what they allow for a missing value. String, Boolean, StringOrNull,
    // Level, FieldName, NoteClass and Mark need the member to be present. Flag may be absent but
    // not null. The others accept both absent and null.
    switch (type) {
        case PropType::String: return isText(v);
        case PropType::Boolean: return v && v->isBool();
        case PropType::StringOrNull: return v && (v->isNull() || v->isString());
        case PropType::Level:
            // Levels run from 1 to 6 and must be whole, so 2.5 and 7 are both refused.
            return v && v->isNumber() && v->isInteger() && v->asNumber() >= 1 && v->asNumber() <= 6;
        case PropType::Flag: return !v || v->isBool();
        case PropType::Align: return absentOrNull(v) || isOneOf(v, {"start", "center", "end", "justify"});
        case PropType::Size: return absentOrNull(v) || (isFinite(v) && v->asNumber() > 0);
        case PropType::Font: return absentOrNull(v) || (isText(v) && !v->asString().empty());
        case PropType::Color: return absentOrNull(v) || (isText(v) && isColor(v->asString()));
        case PropType::Script: return absentOrNull(v) || isOneOf(v, {"super", "sub"});
        case PropType::Page: return absentOrNull(v) || isPage(*v);
        case PropType::Region: return absentOrNull(v) || isRegion(*v);
        case PropType::FieldName: return isOneOf(v, {"page", "pages"});
        case PropType::NoteClass: return isOneOf(v, {"footnote", "endnote"});
        case PropType::Mark: return v && (v->isNull() || (v->isString() && !v->asString().empty()));
    }
    return false;
}

// ---------------------------------------------------------------- validation

// A member as a JavaScript template literal shows it ("undefined" when absent).
std::string templateText(const Json* v) {
    // Null at the top level prints as "null", but inside an array it prints as nothing, as
    // JavaScript joins arrays: [1, null, "a"] becomes "1,,a".
    if (!v) return "undefined";
    switch (v->type()) {
        case Json::Type::String: return v->asString();
        case Json::Type::Object:
        case Json::Type::Binary: return "[object Object]";
        case Json::Type::Array: {
            std::string out;
            const auto& items = v->asArray();
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (i) out += ',';
                if (!items[i].isNull()) out += templateText(&items[i]);
            }
            return out;
        }
        default: return fw::writeJson(*v);
    }
}

std::string joinKinds(const std::vector<std::string_view>& kinds) {
    std::string out = "[";
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        if (i) out += ", ";
        out += kinds[i];
    }
    return out + "]";
}

// A child without a string kind is never accepted, whatever the list.
bool accepts(const std::vector<std::string_view>& allowed, const Json& child) {
    const Json* kind = child.find("kind");
    return kind && kind->isString() && std::find(allowed.begin(), allowed.end(), kind->asString()) != allowed.end();
}

// Gathers errors instead of stopping at the first, parents before their contents and a document's
// regions before its children. Callers read `errors` after `visit` of the root.
class Validator {
public:
    std::vector<IrValidationError> errors;

    void visit(const Json& n, const std::string& path) {
        // Nothing more can be checked on such a value, so the visit ends here; its siblings are
        // still visited by the caller.
        if (!n.isObject()) {
            add(path, "not-an-object", "expected an IR node object, got " + std::string(n.typeName()));
            return;
        }
        const KindSpec* spec = specOfNode(n);
        if (!spec) {
            // The kind is written as JSON, so a string appears in quotes and is told apart from a
            // number or null.
            const Json* kind = n.find("kind");
            add(path, "unknown-kind", "unknown node kind " + (kind ? fw::writeJson(*kind) : std::string("undefined")));
            return;
        }
        const std::string kind(spec->kind);

        // Property errors do not end the visit, so one node can report several and its children
        // are still checked. The flag just holds back the region lists below.
        bool badProp = false;
        for (const auto& prop : spec->props) {
            if (satisfies(prop.type, n.find(prop.name))) continue;
            badProp = true;
            add(path, "bad-prop", kind + "." + std::string(prop.name) + " must be " + std::string(typeName(prop.type)));
        }

        // Any kind may carry `escapes`. Their contents are not examined here; the base64 text in
        // them is dealt with by `EscapeDecoder`.
        if (const Json* escapes = n.find("escapes"); escapes && !escapes->isObject())
            add(path, "bad-escapes", kind + ".escapes must be an object");

        // The lists are entered only when the document's properties all passed, since the loops
        // rely on the shape `isRegion` has confirmed. A bad `page` therefore also keeps header and
        // footer contents from being reported.
        if (kind == "document" && !badProp) {
            for (auto regionName : kRegions) {
                const Json& region = n[regionName];
                if (!region.isObject()) continue;
                for (auto slot : kSlots) {
                    const Json& list = region[slot];
                    if (!list.isArray()) continue;
                    const std::string where = std::string(regionName) + "." + std::string(slot);
                    const auto& items = list.asArray();
                    for (std::size_t i = 0; i < items.size(); ++i) {
                        // For the first node of the default header this gives
                        // "$.header.default[0]".
                        std::string itemPath = path + "." + where + "[" + std::to_string(i) + "]";
                        // A refused child is still visited, so its own errors appear too. An
                        // unknown kind thus yields two errors with one path: "bad-child" here and
                        // "unknown-kind" from the visit.
                        if (!accepts(kBlockKinds, items[i]))
                            add(itemPath, "bad-child",
                                where + " accepts " + joinKinds(kBlockKinds) + ", got " +
                                    templateText(items[i].find("kind")));
                        visit(items[i], itemPath);
                    }
                }
            }
        }

        const Json* children = n.find("children");
        // A leaf may not have the member at all; even an empty array is an error.
        if (!spec->container) {
            if (children) add(path, "unexpected-children", kind + " is a leaf and carries no children");
            return;
        }
        // A container needs the array even when it has no children, which is what `node` writes by
        // default.
        if (!children || !children->isArray()) {
            add(path, "bad-children", kind + ".children must be an array");
            return;
        }
        const auto& items = children->asArray();
        for (std::size_t i = 0; i < items.size(); ++i) {
            // Paths grow from the root, so the first child of the third block is
            // "$.children[2].children[0]".
            std::string childPath = path + ".children[" + std::to_string(i) + "]";
            if (!accepts(spec->accepts, items[i]))
                add(childPath, "bad-child",
                    kind + " accepts " + joinKinds(spec->accepts) + ", got " + templateText(items[i].find("kind")));
            visit(items[i], childPath);
        }
    }

private:
    void add(const std::string& path, std::string code, std::string message) {
        errors.push_back({path, std::move(code), std::move(message)});
    }
};

// ---------------------------------------------------------------- transformations

// Each transformation returns nullopt for a node or list it left unchanged,
// so unchanged lists are shared with the input.
using ListFn = std::function<std::optional<Json>(const Json& list)>;

// A node with its `children` and, for a document, its region lists mapped.
std::optional<Json> mapLists(const Json& n, const ListFn& mapList) {
    // Reads from `n` throughout and writes to `out`, which is created at the first change. A tree
    // without changes therefore costs no copies and comes back as nullopt.
    if (!n.isObject()) return std::nullopt;
    std::optional<Json> out;
    if (const Json* children = n.find("children"); children && children->isArray()) {
        // `out = n` copies the node, then the mapped list replaces `children` in the copy; the
        // input stays as it was.
        if (auto mapped = mapList(*children)) (out = n)->set("children", std::move(*mapped));
    }
    if (hasKind(n, "document")) {
        for (auto regionName : kRegions) {
            const Json& region = n[regionName];
            if (!region.isObject()) continue;
            // The region is copied once, however many of its slots change, and unchanged slots
            // keep their lists.
            std::optional<Json> newRegion;
            for (auto slot : kSlots) {
                const Json& list = region[slot];
                if (!list.isArray()) continue;
                if (auto mapped = mapList(list)) {
                    if (!newRegion) newRegion = region;
                    newRegion->set(slot, std::move(*mapped));
                }
            }
            if (newRegion) {
                // `out` already exists when the children changed; copying `n` again would throw
                // that change away.
                if (!out) out = n;
                out->set(regionName, std::move(*newRegion));
            }
        }
    }
    return out;
}

std::optional<Json> fieldsAsRuns(const Json& n);

// Copies on the first change. In a list of five with a field at index 3, items 0 to 2 are copied
// when index 3 is reached, then the run is added, then item 4. Without a change `out` stays empty
// and the caller keeps its list.
std::optional<Json> fieldsAsRunsList(const Json& list) {
    const auto& items = list.asArray();
    std::optional<Json::Array> out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto mapped = fieldsAsRuns(items[i]);
        if (mapped && !out) out.emplace(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(i));
        if (out) out->push_back(mapped ? std::move(*mapped) : items[i]);
    }
    if (!out) return std::nullopt;
    return Json(std::move(*out));
}

std::optional<Json> fieldsAsRuns(const Json& n) {
    // A field is replaced as a whole, also when it is the root. Other nodes are searched through
    // their lists, which leads back here for each item.
    if (n.isObject() && hasKind(n, "field")) {
        Json props = Json::object();
        for (const auto& [name, value] : n.asObject()) {
            // `node` picks just a run's properties and `escapes`, so copying the rest is harmless.
            // `link` has to be left out because a run does have it: the new run gets the null
            // default.
            if (name != "kind" && name != "name" && name != "link") props.set(name, value);
        }
        // The default in `node` covers a missing text only; a null or numeric one would be copied
        // and make the run invalid.
        if (!props["text"].isString()) props.set("text", "");
        return node("run", props);
    }
    return mapLists(n, fieldsAsRunsList);
}

// Removes notes and records the class of each in visiting order: children before header and
// footer. A removed note is not searched, so notes nested in it are not counted. Use a fresh
// remover for each tree, as `dropped` accumulates.
struct NoteRemover {
    std::vector<std::string> dropped;

    std::optional<Json> list(const Json& list) {
        const auto& items = list.asArray();
        std::optional<Json::Array> out;
        // Must run before item `i` is added or skipped: it copies the items before `i` the first
        // time and does nothing later.
        auto change = [&](std::size_t i) {
            if (!out) out.emplace(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(i));
        };
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Json& item = items[i];
            if (item.isObject() && hasKind(item, "note")) {
                // Anything but "endnote" counts as a footnote, a missing class included.
                dropped.push_back(item["class"] == Json("endnote") ? "endnote" : "footnote");
                change(i);
                continue;
            }
            auto mapped = visit(item);
            // Requires children before and none after, so a paragraph that was empty in the input
            // stays. Other containers, such as headings, stay even when their notes were all they
            // held.
            if (mapped && hasKind(item, "paragraph") && item["children"].isArray() && item["children"].size() > 0 &&
                (*mapped)["children"].isArray() && (*mapped)["children"].size() == 0) {
                change(i);  // a paragraph left empty by its notes goes with them
                continue;
            }
            // Starts the copy for a changed item that is kept; once it exists, unchanged items
            // must be added as well or they would be lost.
            if (mapped) change(i);
            if (out) out->push_back(mapped ? std::move(*mapped) : item);
        }
        if (!out) return std::nullopt;
        return Json(std::move(*out));
    }

    // Works on the lists below `n` and never removes `n` itself, so a note passed as the root
    // stays.
    std::optional<Json> visit(const Json& n) {
        return mapLists(n, [this](const Json& l) { return list(l); });
    }
};

// ---------------------------------------------------------------- JSON form

[[noreturn]] void invalid(const std::vector<IrValidationError>& errors) {
    // `errors` must not be empty, as the message quotes its first entry. With three errors the
    // text ends in "(and 2 more)", while the attached data lists all three.
    Json list = Json::array();
    for (const auto& e : errors)
        list.push(Json(Json::Object{{"path", e.path}, {"code", e.code}, {"message", e.message}}));
    const auto& first = errors.front();
    std::string message = "radoz-ir: invalid IR document: " + first.path + ": " + first.message;
    if (errors.size() > 1) message += " (and " + std::to_string(errors.size() - 1) + " more)";
    throw fw::Error(message, "radoz-ir/invalid", Json(Json::Object{{"errors", std::move(list)}}));
}

// Replaces base64 text in the `bytes` of picture escapes by binary values. It runs before
// validation, so it tests the shape of what it touches and passes over anything unexpected for the
// validator to report.
struct EscapeDecoder {
    std::optional<Json> node(const Json& n, const std::string& path) {
        if (!n.isObject()) return std::nullopt;
        std::optional<Json> out;
        if (const Json* escapes = n.find("escapes"); escapes && escapes->isObject()) {
            std::optional<Json> newEscapes;
            for (auto format : PICTURE_SOURCES) {
                const Json& record = (*escapes)[format];
                const Json* bytes = record.find("bytes");
                // Bytes that are already binary are not a string and stay, so decoding a tree
                // twice changes nothing.
                if (!bytes || !bytes->isString()) continue;
                Json decoded;
                try {
                    decoded = Json::binary(fw::base64Decode(bytes->asString()));
                } catch (const fw::Error&) {
                    std::string field = "escapes." + std::string(format) + ".bytes";
                    // The decoding error is turned into the form validation uses, with the node's
                    // path. It throws at once, so the first bad text is the only one reported. The
                    // kind goes through `templateText` because it may still be missing or of
                    // another type.
                    invalid({{path, "bad-escapes", templateText(n.find("kind")) + "." + field + " must be base64 text"}});
                }
                // Only `bytes` is replaced; the record's other members are carried over.
                Json newRecord = record;
                newRecord.set("bytes", std::move(decoded));
                if (!newEscapes) newEscapes = *escapes;
                newEscapes->set(format, std::move(newRecord));
            }
            if (newEscapes) (out = n)->set("escapes", std::move(*newEscapes));
        }
        // Children and regions, with the paths validation reports.
        const Json& base = out ? *out : n;
        // Mapping starts from `base`, not `n`: a node with both decoded escapes and changed
        // children would otherwise lose the escapes when `mapped` replaces `out`.
        std::optional<Json> mapped = mapListsWithPaths(base, path);
        if (mapped) out = std::move(mapped);
        return out;
    }

private:
    // The same copy on first change as in `fieldsAsRunsList`, with the index added to the prefix
    // so that a failing node can be named.
    std::optional<Json> list(const Json& list, const std::string& prefix) {
        const auto& items = list.asArray();
        std::optional<Json::Array> out;
        for (std::size_t i = 0; i < items.size(); ++i) {
            auto mapped = node(items[i], prefix + "[" + std::to_string(i) + "]");
            if (mapped && !out) out.emplace(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(i));
            if (out) out->push_back(mapped ? std::move(*mapped) : items[i]);
        }
        if (!out) return std::nullopt;
        return Json(std::move(*out));
    }

    // `ListFn` receives a list without its place in the tree, so the prefixes are worked out
    // beforehand and handed out one by one.
    std::optional<Json> mapListsWithPaths(const Json& n, const std::string& path) {
        // mapLists visits children first, then header and footer slots in
        // order; the path prefix follows the same order.
        std::vector<std::string> prefixes;
        // The tests here have to stay the same as those in `mapLists`. If one of them differed,
        // later lists would get the wrong prefix or the index would run past the end.
        if (const Json* children = n.find("children"); children && children->isArray())
            prefixes.push_back(path + ".children");
        if (hasKind(n, "document")) {
            for (auto regionName : kRegions) {
                const Json& region = n[regionName];
                if (!region.isObject()) continue;
                for (auto slot : kSlots)
                    if (region[slot].isArray())
                        prefixes.push_back(path + "." + std::string(regionName) + "." + std::string(slot));
            }
        }
        std::size_t next = 0;
        // Each call takes the next prefix. A document with children and a default header has
        // "$.children" first and "$.header.default" second.
        return mapLists(n, [&](const Json& l) { return list(l, prefixes[next++]); });
    }
};

}  // namespace

// ---------------------------------------------------------------- kinds

const std::vector<std::string>& irKinds() {
    // The names are copied to strings once, and callers share the one vector.
    static const std::vector<std::string> kinds = [] {
        std::vector<std::string> out;
        for (const auto& spec : schema()) out.emplace_back(spec.kind);
        return out;
    }();
    return kinds;
}

bool isBlockKind(std::string_view kind) {
    return std::find(kBlockKinds.begin(), kBlockKinds.end(), kind) != kBlockKinds.end();
}

bool isInlineKind(std::string_view kind) {
    return std::find(kInlineKinds.begin(), kInlineKinds.end(), kind) != kInlineKinds.end();
}

// An unknown kind answers false, just like a leaf.
bool isContainerKind(std::string_view kind) {
    const KindSpec* spec = specOf(kind);
    return spec && spec->container;
}

// ---------------------------------------------------------------- construction

Json node(std::string_view kind, const Json& props, Json::Array children) {
    // Creates a node with its members in a fixed order: kind, properties as in the schema,
    // children, escapes. Values are not checked, which is left to `validate`; an unknown kind
    // throws. Members of `props` that the kind does not have are dropped without notice.
    const KindSpec* spec = specOf(kind);
    if (!spec) throw fw::Error("radoz-ir: unknown node kind \"" + std::string(kind) + "\"");
    const Json* escapes = props.find("escapes");
    // Exactly the members the node gets: documents hold many thousands of nodes.
    Json::Object members;
    // The sum is the exact member count, so the object does not grow while it is filled: a run
    // without escapes needs 1 + 11 = 12.
    members.reserve(1 + spec->props.size() + (spec->container ? 1 : 0) + (escapes ? 1 : 0));
    static const fw::JsonKey kindKey("kind"), childrenKey("children"), escapesKey("escapes");
    members.emplace_back(kindKey, kindValue(*spec));
    for (const auto& prop : spec->props) {
        // The default replaces an absent property only. A null that was given is kept, even where
        // the type does not allow it.
        const Json* given = props.find(prop.name);
        members.emplace_back(prop.key, given ? *given : prop.fallback);
    }
    // Children passed for a leaf are discarded, so a leaf never gets the member that validation
    // refuses.
    if (spec->container) members.emplace_back(childrenKey, Json(std::move(children)));
    if (escapes) members.emplace_back(escapesKey, *escapes);
    return Json(std::move(members));
}

Json doc(Json::Array blocks, const Json& props) { return node("document", props, std::move(blocks)); }

// ---------------------------------------------------------------- walk and validate

void walk(const Json& root, const IrVisitor& visitor) {
    // The lambda takes itself as an argument because it cannot name itself. Parents come before
    // children, the root with depth 0 and no parent. A visitor that returns false skips the node's
    // children, not its siblings. Header and footer lists are not entered.
    auto visit = [&](auto& self, const Json& n, const Json* parent, int depth) -> void {
        if (!visitor(n, parent, depth)) return;
        const Json* children = n.find("children");
        if (!children || !children->isArray()) return;
        for (const auto& child : children->asArray()) self(self, child, &n, depth + 1);
    };
    visit(visit, root, nullptr, 0);
}

// The braces evaluate from left to right, so `empty()` is read before the errors are moved out;
// swapping the two would break the result.
IrValidation validate(const Json& root) {
    Validator validator;
    validator.visit(root, "$");
    return {validator.errors.empty(), std::move(validator.errors)};
}

// ---------------------------------------------------------------- transformations

Json withFieldsAsRuns(const Json& tree) { return fieldsAsRuns(tree).value_or(tree); }

// When there was no note the result is the input tree with an empty `dropped`.
NotesRemoved withoutNotes(const Json& tree) {
    NoteRemover remover;
    Json ir = remover.visit(tree).value_or(tree);
    return {std::move(ir), std::move(remover.dropped)};
}

// ---------------------------------------------------------------- JSON form

Json withBinaryEscapes(const Json& tree) { return EscapeDecoder().node(tree, "$").value_or(tree); }

// Decoding comes first and throws on bad base64, which `validate` would not notice. A tree that is
// returned has passed both steps; otherwise `invalid` throws with the errors attached.
Json readIrJson(std::string_view text) {
    Json tree = withBinaryEscapes(fw::parseJson(text));
    IrValidation result = validate(tree);
    if (!result.ok) invalid(result.errors);
    return tree;
}

std::string writeIrJson(const Json& ir, int indent) { return fw::writeJson(ir, indent); }

}  // namespace qor::core
