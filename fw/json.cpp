/*
 * Holds the JSON value type's operations, a recursive reader, a writer and a base64 codec. Text
 * enters through parseJson, where one cursor moves over the input while nested values are built
 * bottom-up. writeJson walks the finished tree and appends to one output string, turning binary
 * values into base64 on the way. Arrays and objects may be shared between several values, so the
 * changing methods go through mutableArray or mutableObject, which clone a shared vector before
 * handing it out. Member names from a fixed table are stored as plain pointers into it, and other
 * names as tagged pointers to heap strings.
 */
#include "fw/json.h"

#include <charconv>
#include <cmath>
#include <string>
#include <unordered_map>

#include "fw/error.h"
#include "fw/utf8.h"

namespace qor::fw {

// ---------------------------------------------------------------- member names

namespace {

// Names shared by every key that spells them.
const std::vector<std::string>& knownNames() {
    // Keys store the addresses of these strings, so the vector must not change once it is built:
    // growing it would move the strings and leave the pointers in living keys dangling. A name
    // added to the list stops costing an allocation per key; a name left out still works through
    // ownedCopy.
    static const std::vector<std::string> names{
        // IR nodes
        "kind", "children", "escapes", "page", "header", "footer", "level", "align", "breakBefore", "text",
        "bold", "italic", "strike", "code", "link", "size", "font", "color", "underline", "script", "name",
        "class", "mark", "ordered", "info", "alt", "bytes", "format", "default", "first", "even", "width",
        "height", "orientation", "margins", "top", "right", "bottom", "left",
        // requests, results, errors
        "convertedAt", "engine", "opts", "includeNotes", "sheets", "sheetCellBudget", "docxInclude",
        "odtInclude", "pdfInfer", "pdfInclude", "pdfDeclare", "pdfLineHyphens", "formOpBudget", "pdfPassword",
        "pdfEmptyPassword", "pdfRecoverXref", "archiveLimits", "outputBudget", "markdown", "anchors", "anchor",
        "lossy", "losses", "assets", "ms", "detail", "message", "context", "cause", "title", "sourceFormat",
        "sourceName", "sourceBytes", "sourceSha256", "converter", "converterVersion", "frontMatter", "overflow",
        "include", "maxParts", "maxUncompressed", "maxRatio", "maxDepth", ""};
    return names;
}

// Returns the address of the table's own string, or nullptr for a name outside the table. The
// index holds views into those same strings, so it copies no text and relies on the table staying
// put.
const std::string* knownName(std::string_view name) {
    // Looked up for every member set by name, so by hash rather than search.
    static const std::unordered_map<std::string_view, const std::string*> index = [] {
        std::unordered_map<std::string_view, const std::string*> out;
        for (const std::string& known : knownNames()) out.emplace(known, &known);
        return out;
    }();
    auto it = index.find(name);
    return it != index.end() ? it->second : nullptr;
}

// The low bit of the address serves as the ownership mark. It is free because a std::string is
// aligned to more than one byte, so its real address is even. name() masks the bit off before it
// uses the pointer.
std::uintptr_t ownedCopy(std::string_view name) {
    return reinterpret_cast<std::uintptr_t>(new std::string(name)) | 1;
}

}  // namespace

// Gives the bits that a moved-from key takes over. The result carries no ownership mark, so the
// destructor of such a key frees nothing. The lookup has to succeed, because view() dereferences
// the pointer without a null test.
std::uintptr_t JsonKey::empty() noexcept {
    static const std::string* none = knownName("");
    return reinterpret_cast<std::uintptr_t>(none);
}

JsonKey::JsonKey(std::string_view name) {
    const std::string* known = knownName(name);
    bits_ = known ? reinterpret_cast<std::uintptr_t>(known) : ownedCopy(name);
}

// A table pointer can be copied as it is, but an owned string needs a second heap copy: two keys
// with the same marked pointer would both delete it.
JsonKey::JsonKey(const JsonKey& other) : bits_(other.owned() ? ownedCopy(other.view()) : other.bits_) {}

// The copy is made first and then swapped in by the move assignment. If the allocation throws,
// this key still has its old name.
JsonKey& JsonKey::operator=(const JsonKey& other) {
    if (this != &other) *this = JsonKey(other);
    return *this;
}

// Swapping hands the old name to the other key, whose destructor frees it if it was owned. Nothing
// is allocated, which lets this be noexcept.
JsonKey& JsonKey::operator=(JsonKey&& other) noexcept {
    std::swap(bits_, other.bits_);
    return *this;
}

// Only a marked pointer is deleted. Unmarked ones belong to the shared table, which other keys
// still point into.
JsonKey::~JsonKey() {
    if (owned()) delete name();
}

namespace {

[[noreturn]] void typeError(std::string_view wanted, const Json& got) {
    throw Error("json: expected " + std::string(wanted) + ", got " + std::string(got.typeName()), "json/type");
}

// operator[] returns a reference even when nothing is found, so the null value it refers to must
// outlive the call.
const Json& nullJson() {
    static const Json null;
    return null;
}

}  // namespace

// ---------------------------------------------------------------- value

Json Json::binary(Bytes bytes) {
    Json j;
    j.v_ = SharedBytes::make(std::move(bytes));
    return j;
}

std::string_view Json::typeName() const noexcept {
    switch (type()) {
        case Type::Null: return "null";
        case Type::Bool: return "boolean";
        case Type::Number: return "number";
        case Type::String: return "string";
        case Type::Array: return "array";
        default: return "object";
    }
}

// The finite test is needed because truncating an infinity gives the same infinity, which would
// pass as integral. 3.0 passes and 3.5 does not. 1e300 passes as well, so a true result does not
// promise that asInt will accept the number.
bool Json::isInteger() const noexcept {
    if (std::holds_alternative<std::int64_t>(v_)) return true;
    if (auto* d = std::get_if<double>(&v_)) return std::isfinite(*d) && std::trunc(*d) == *d;
    return false;
}

bool Json::asBool() const {
    if (auto* b = std::get_if<bool>(&v_)) return *b;
    typeError("boolean", *this);
}

// An int64 beyond 2^53 in magnitude may be rounded here: 9007199254740993 comes back as
// 9007199254740992. Use asInt where each digit counts.
double Json::asNumber() const {
    if (auto* i = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*i);
    if (auto* d = std::get_if<double>(&v_)) return *d;
    typeError("number", *this);
}

// Accepts a double only if it is integral and in range, so 3.0 gives 3 while 3.5 and 1e300 throw.
// The upper bound is exclusive because 2^63 is one more than the largest int64, and casting a
// double outside the range is undefined.
std::int64_t Json::asInt() const {
    if (auto* i = std::get_if<std::int64_t>(&v_)) return *i;
    if (auto* d = std::get_if<double>(&v_)) {
        // Every integral double in [-2^63, 2^63) converts exactly.
        if (isInteger() && *d >= -0x1p63 && *d < 0x1p63) return static_cast<std::int64_t>(*d);
    }
    typeError("integer", *this);
}

const std::string& Json::asString() const {
    if (auto* s = std::get_if<Text>(&v_)) {
        // A string value that has been moved from reads as empty, as a moved
        // std::string would.
        static const std::string empty;
        return *s ? **s : empty;
    }
    typeError("string", *this);
}

const Json::Bytes& Json::asBinary() const {
    if (auto* b = std::get_if<SharedBytes>(&v_)) return **b;
    typeError("binary", *this);
}

const Json::Array& Json::asArray() const {
    if (auto* a = std::get_if<SharedArray>(&v_)) return **a;
    typeError("array", *this);
}

const Json::Object& Json::asObject() const {
    if (auto* o = std::get_if<SharedObject>(&v_)) return **o;
    typeError("object", *this);
}

// Clones the vector when another Json holds it too, so a write here stays invisible to the other
// holders. The clone is one level deep: nested arrays and objects remain shared until they are
// changed themselves. Fetch the reference again after copying this Json, since a reference kept
// from before would write into a vector that is now shared.
Json::Array& Json::mutableArray() {
    auto* a = std::get_if<SharedArray>(&v_);
    if (!a) typeError("array", *this);
    if (a->shared()) *a = SharedArray::make(**a);
    return **a;
}

Json::Object& Json::mutableObject() {
    auto* o = std::get_if<SharedObject>(&v_);
    if (!o) typeError("object", *this);
    if (o->shared()) *o = SharedObject::make(**o);
    return **o;
}

// The search is linear and yields the first match. The returned pointer leads into the member
// vector, so adding or erasing members can invalidate it. The key.empty() test comes before
// text[0], which must not be read on an empty name.
const Json* Json::find(std::string_view key) const noexcept {
    auto* o = std::get_if<SharedObject>(&v_);
    if (!o) return nullptr;
    for (const auto& [name, value] : **o) {
        // Names are short and mostly differ in length or first letter: test
        // those before comparing whole texts.
        std::string_view text = name.view();
        if (text.size() == key.size() && (key.empty() || (text[0] == key[0] && text == key))) return &value;
    }
    return nullptr;
}

// A miss yields the static null value instead of an error, and looking up a member of null misses
// again. Chains such as a["x"]["y"] therefore need no test in between.
const Json& Json::operator[](std::string_view key) const noexcept {
    const Json* found = find(key);
    return found ? *found : nullJson();
}

// Throws json/type when this value is not an object. The new value arrives as a parameter of its
// own, so putting an object into itself finds the vector shared and clones it: the member then
// holds the former state and no cycle arises.
Json& Json::set(std::string_view key, Json value) {
    Object& members = mutableObject();
    for (auto& [name, current] : members) {
        if (name == key) {
            current = std::move(value);
            return *this;
        }
    }
    members.emplace_back(key, std::move(value));
    return *this;
}

// Looking first with find means that a missing name, or a value that is not an object, returns
// false without cloning a shared vector or throwing.
bool Json::erase(std::string_view key) {
    if (!find(key)) return false;
    Object& members = mutableObject();
    for (auto it = members.begin(); it != members.end(); ++it) {
        if (it->first == key) {
            members.erase(it);
            return true;
        }
    }
    return false;
}

Json& Json::push(Json value) {
    mutableArray().push_back(std::move(value));
    return *this;
}

std::size_t Json::size() const noexcept {
    if (auto* a = std::get_if<SharedArray>(&v_)) return (*a)->size();
    if (auto* o = std::get_if<SharedObject>(&v_)) return (*o)->size();
    return 0;
}

bool operator==(const Json& a, const Json& b) noexcept {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case Json::Type::Null: return true;
        case Json::Type::Bool: return std::get<bool>(a.v_) == std::get<bool>(b.v_);
        case Json::Type::Number:
            if (std::holds_alternative<std::int64_t>(a.v_) && std::holds_alternative<std::int64_t>(b.v_))
                return std::get<std::int64_t>(a.v_) == std::get<std::int64_t>(b.v_);
            return a.asNumber() == b.asNumber();
        case Json::Type::String: return a.asString() == b.asString();
        case Json::Type::Binary: return a.asBinary() == b.asBinary();
        case Json::Type::Array: return a.asArray() == b.asArray();
        case Json::Type::Object: return a.asObject() == b.asObject();
    }
    return false;
}

// ---------------------------------------------------------------- reader

namespace {

// Length of the well-formed UTF-8 sequence at s[i], or 0.
std::size_t utf8SequenceLength(std::string_view s, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    std::size_t n;
    // Bounds for the second byte, narrowed for four lead bytes. After E0 and F0 the raised lower
    // bound rejects overlong forms, after ED the upper bound rejects surrogates, and after F4 it
    // stops at U+10FFFF. ED A0 80 thus returns 0, while ED 9F BF returns 3.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else return 0;
    // Has to come before the continuation bytes are read, since the sequence may be cut off by the
    // end of the text.
    if (i + n > s.size()) return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    return n;
}

// Recursive descent over a view of the text, with pos_ as the single cursor. Each parse method
// starts with pos_ on the first character of its construct and leaves it just past the last one.
// The text and the limits are only referred to, so both must outlive the reader.
class Reader {
public:
    Reader(std::string_view text, const JsonLimits& limits) : s_(text), limits_(limits) {}

    Json document() {
        if (s_.size() > limits_.maxBytes) fail("input larger than the limit");
        skipSpace();
        Json value = parseValue(0);
        skipSpace();
        if (pos_ != s_.size()) fail("unexpected text after the value");
        return value;
    }

private:
    // The offset counts bytes from the start of the text and marks where the cursor stood, which
    // may be past the start of the faulty token. It is given both in the message and as a number
    // in the attached object.
    [[noreturn]] void fail(const std::string& what) const {
        throw Error("json: " + what + " at offset " + std::to_string(pos_), "json/parse-error",
                    Json(Json::Object{{"offset", Json(pos_)}}));
    }

    void skipSpace() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
            ++pos_;
    }

    // Moves the cursor only on a full match, so a failed literal is reported at its first letter.
    // substr shortens itself at the end of the text, and a cut-off word simply compares unequal.
    bool consume(std::string_view word) {
        if (s_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    // The depth counts enclosing arrays and objects: document() passes 0, the outermost container
    // gets 1, and scalars add nothing. A literal that does not match breaks out of the switch to
    // the common failure below.
    Json parseValue(std::size_t depth) {
        if (pos_ >= s_.size()) fail("unexpected end of input");
        switch (s_[pos_]) {
            case '{': return parseObject(depth + 1);
            case '[': return parseArray(depth + 1);
            case '"': return Json(parseString());
            case 't': if (consume("true")) return Json(true); break;
            case 'f': if (consume("false")) return Json(false); break;
            case 'n': if (consume("null")) return Json(); break;
            default:
                if (s_[pos_] == '-' || (s_[pos_] >= '0' && s_[pos_] <= '9')) return parseNumber();
        }
        fail("unexpected character");
    }

    // Called before a container reads its contents, so the recursion stops at the limit. With the
    // default of 512, the 512th nested bracket is accepted and the 513th fails.
    void enter(std::size_t depth) {
        if (depth > limits_.maxDepth) fail("nesting deeper than " + std::to_string(limits_.maxDepth));
    }

    Json parseArray(std::size_t depth) {
        enter(depth);
        ++pos_;
        Json::Array items;
        skipSpace();
        if (pos_ < s_.size() && s_[pos_] == ']') {
            ++pos_;
            return Json(std::move(items));
        }
        // After a comma the loop demands another value, so [1,] fails when parseValue meets the
        // bracket. The empty array had to be handled above for the same reason.
        for (;;) {
            skipSpace();
            items.push_back(parseValue(depth));
            skipSpace();
            if (pos_ < s_.size() && s_[pos_] == ',') { ++pos_; continue; }
            if (pos_ < s_.size() && s_[pos_] == ']') { ++pos_; break; }
            fail("expected ',' or ']'");
        }
        return Json(std::move(items));
    }

    Json parseObject(std::size_t depth) {
        enter(depth);
        ++pos_;
        Json::Object members;
        skipSpace();
        if (pos_ < s_.size() && s_[pos_] == '}') {
            ++pos_;
            return Json(std::move(members));
        }
        for (;;) {
            skipSpace();
            if (pos_ >= s_.size() || s_[pos_] != '"') fail("expected a member name");
            std::string name = parseString();
            skipSpace();
            if (pos_ >= s_.size() || s_[pos_] != ':') fail("expected ':'");
            ++pos_;
            skipSpace();
            // std::move is only a cast here. The name is consumed when emplace_back builds the
            // member, which happens after parseValue has returned.
            members.emplace_back(std::move(name), parseValue(depth));
            skipSpace();
            if (pos_ < s_.size() && s_[pos_] == ',') { ++pos_; continue; }
            if (pos_ < s_.size() && s_[pos_] == '}') { ++pos_; break; }
            fail("expected ',' or '}'");
        }
        return Json(dropDuplicates(std::move(members)));
    }

    // A repeated name keeps its first position and its last value, as
    // JavaScript's JSON.parse does.
    static Json::Object dropDuplicates(Json::Object members) {
        // The first pass only detects a repetition, so an object with distinct names is returned
        // without being rebuilt. When names repeat, the second pass builds a new list:
        // {"a":1,"b":2,"a":3} becomes {"a":3,"b":2}.
        if (members.size() < 2) return members;
        std::unordered_map<std::string_view, std::size_t> first;
        first.reserve(members.size());
        bool repeated = false;
        for (std::size_t i = 0; i < members.size(); ++i) {
            auto [it, fresh] = first.try_emplace(members[i].first, i);
            if (!fresh) repeated = true;
        }
        if (!repeated) return members;
        Json::Object out;
        std::unordered_map<std::string_view, std::size_t> position;
        for (auto& member : members) {
            auto it = position.find(member.first);
            if (it != position.end()) {
                out[it->second].second = std::move(member.second);
            } else {
                // The view stays valid after the member is moved, because moving a key passes on
                // the pointer and leaves the string itself where it is.
                position.emplace(member.first, out.size());
                out.push_back(std::move(member));
            }
        }
        return out;
    }

    // Expects the cursor just after the u. Testing for four remaining characters up front keeps
    // the reads in the loop within the text.
    unsigned hex4() {
        if (pos_ + 4 > s_.size()) fail("truncated \\u escape");
        unsigned v = 0;
        for (int k = 0; k < 4; ++k) {
            char c = s_[pos_++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= c - '0';
            else if (c >= 'a' && c <= 'f') v |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') v |= c - 'A' + 10;
            else fail("bad \\u escape");
        }
        return v;
    }

    std::string parseString() {
        ++pos_;  // opening quote
        std::string out;
        for (;;) {
            // Plain ASCII is gathered as a run and appended in one piece. The run ends at a quote,
            // a backslash, a control character or a byte of 0x80 and above, each of which is
            // handled below.
            std::size_t start = pos_;
            while (pos_ < s_.size()) {
                unsigned char c = static_cast<unsigned char>(s_[pos_]);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
                ++pos_;
            }
            out.append(s_.substr(start, pos_ - start));
            if (pos_ >= s_.size()) fail("unterminated string");
            unsigned char c = static_cast<unsigned char>(s_[pos_]);
            if (c == '"') {
                ++pos_;
                return out;
            }
            if (c < 0x20) fail("control character in string");
            if (c >= 0x80) {
                std::size_t n = utf8SequenceLength(s_, pos_);
                if (n == 0) fail("invalid UTF-8");
                out.append(s_.substr(pos_, n));
                pos_ += n;
                continue;
            }
            ++pos_;  // backslash
            if (pos_ >= s_.size()) fail("unterminated string");
            char e = s_[pos_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    std::uint32_t cp = hex4();
                    if (cp >= 0xD800 && cp <= 0xDBFF && s_.substr(pos_, 2) == "\\u") {
                        std::size_t save = pos_;
                        pos_ += 2;
                        std::uint32_t low = hex4();
                        if (low >= 0xDC00 && low <= 0xDFFF) cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        else pos_ = save;
                    }
                    char bytes[4];
                    out.append(bytes, utf8::encodeCodePoint(cp, bytes));
                    break;
                }
                default: fail("bad escape");
            }
        }
    }

    // First walks the characters by the JSON grammar, because from_chars alone would accept forms
    // such as 01. There the walk stops after the 0, and the caller then fails on the leftover 1.
    Json parseNumber() {
        std::size_t start = pos_;
        bool integral = true;
        if (s_[pos_] == '-') ++pos_;
        if (pos_ < s_.size() && s_[pos_] == '0') {
            ++pos_;
        } else if (pos_ < s_.size() && s_[pos_] >= '1' && s_[pos_] <= '9') {
            while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
        } else {
            fail("bad number");
        }
        if (pos_ < s_.size() && s_[pos_] == '.') {
            integral = false;
            ++pos_;
            if (pos_ >= s_.size() || s_[pos_] < '0' || s_[pos_] > '9') fail("bad number");
            while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
        }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            integral = false;
            ++pos_;
            if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
            if (pos_ >= s_.size() || s_[pos_] < '0' || s_[pos_] > '9') fail("bad number");
            while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
        }
        const char* first = s_.data() + start;
        const char* last = s_.data() + pos_;
        // Integers that fit are kept as int64 with all their digits. One that does not, such as
        // 9223372036854775808, falls through and is read as a double.
        if (integral) {
            std::int64_t i;
            auto [p, ec] = std::from_chars(first, last, i);
            if (ec == std::errc() && p == last) return Json(i);
        }
        double d;
        auto [p, ec] = std::from_chars(first, last, d);
        if (ec == std::errc::result_out_of_range) {
            // Overflow reads as infinity and underflow as zero, as in JavaScript.
            bool negative = *first == '-';
            std::string_view digits(first, last - first);
            bool tiny = digits.find("e-") != std::string_view::npos || digits.find("E-") != std::string_view::npos;
            d = tiny ? (negative ? -0.0 : 0.0) : (negative ? -HUGE_VAL : HUGE_VAL);
        } else if (ec != std::errc() || p != last) {
            fail("bad number");
        }
        return Json(d);
    }

    std::string_view s_;
    const JsonLimits& limits_;
    std::size_t pos_ = 0;
};

}  // namespace

Json parseJson(std::string_view text, const JsonLimits& limits) { return Reader(text, limits).document(); }

// ---------------------------------------------------------------- writer

namespace {

void writeQuoted(std::string& out, std::string_view s) {
    static const char* hex = "0123456789abcdef";
    out += '"';
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The continue statements go on with the for loop, not the switch, so a character with a
        // short escape skips all the tests below.
        switch (c) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\b': out += "\\b"; continue;
            case '\f': out += "\\f"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            default: break;
        }
        if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else if (c == 0xED && i + 2 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xE0) == 0xA0) {
            // A lone surrogate kept from a \u escape: write it as an escape again.
            unsigned cp = 0xD000 | ((static_cast<unsigned char>(s[i + 1]) & 0x3F) << 6) |
                          (static_cast<unsigned char>(s[i + 2]) & 0x3F);
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out += hex[(cp >> shift) & 15];
            i += 2;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // JSON text is UTF-8: an ill-formed sequence (a file name in
            // another encoding, say) is written as U+FFFD.
            std::size_t broken = 0;
            const std::size_t length = utf8::sequenceLength(s, i, broken);
            if (length) out.append(s, i, length);
            else out += "\xEF\xBF\xBD";
            // The loop adds one itself, hence the minus one. When length is 0, broken must be at
            // least 1, or the index would stop advancing and the loop would not end.
            i += (length ? length : broken) - 1;
        }
    }
    out += '"';
}

void writeNumber(std::string& out, const Json& value) {
    char buffer[32];
    // Integers are written digit for digit: those held as int64, and integral
    // doubles below 2^63 in magnitude (which asInt converts exactly).
    double d = value.asNumber();
    // The exact-integer test must not be replaced by the range test alone: the largest int64
    // becomes 2^63 as a double and would fail it. An integral double such as 3.0 is written as 3
    // and so reads back as an int64.
    if (value.isExactInteger() || (value.isInteger() && d >= -0x1p63 && d < 0x1p63)) {
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value.asInt());
        out.append(buffer, end);
        return;
    }
    // to_chars would write inf or nan, which JSON does not have.
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
    out.append(buffer, end);
}

// Appends the whole tree to one string through recursion. The depth affects only the indentation;
// unlike in the reader, nothing here limits the nesting.
class Writer {
public:
    explicit Writer(int indent) : indent_(indent) {}

    void value(const Json& v, int depth) {
        switch (v.type()) {
            case Json::Type::Null: out += "null"; break;
            case Json::Type::Bool: out += v.asBool() ? "true" : "false"; break;
            case Json::Type::Number: writeNumber(out, v); break;
            case Json::Type::String: writeQuoted(out, v.asString()); break;
            // The output has no mark that sets bytes apart from text, so parsing it again gives a
            // string, which the caller has to pass to base64Decode.
            case Json::Type::Binary: writeQuoted(out, base64Encode(v.asBinary())); break;
            case Json::Type::Array: {
                const auto& items = v.asArray();
                out += '[';
                for (std::size_t i = 0; i < items.size(); ++i) {
                    if (i) out += ',';
                    newline(depth + 1);
                    value(items[i], depth + 1);
                }
                // The closing bracket gets its own line only if there were items, so an empty
                // array stays [] even when indenting.
                if (!items.empty()) newline(depth);
                out += ']';
                break;
            }
            case Json::Type::Object: {
                const auto& members = v.asObject();
                out += '{';
                for (std::size_t i = 0; i < members.size(); ++i) {
                    if (i) out += ',';
                    newline(depth + 1);
                    writeQuoted(out, members[i].first);
                    out += indent_ ? ": " : ":";
                    value(members[i].second, depth + 1);
                }
                if (!members.empty()) newline(depth);
                out += '}';
                break;
            }
        }
    }

    std::string out;

private:
    void newline(int depth) {
        if (!indent_) return;
        out += '\n';
        out.append(static_cast<std::size_t>(depth * indent_), ' ');
    }

    int indent_;
};

}  // namespace

std::string quoteJson(std::string_view text) {
    std::string out;
    writeQuoted(out, text);
    return out;
}

std::string writeJson(const Json& value, int indent) {
    Writer writer(indent);
    writer.value(value, 0);
    // out is a member rather than a local variable, so without std::move the whole text would be
    // copied.
    return std::move(writer.out);
}

// ---------------------------------------------------------------- base64

std::string base64Encode(std::span<const std::uint8_t> bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Three bytes are joined into 24 bits and cut into four 6-bit indexes. 01 02 03 gives 0, 16, 8
    // and 3, written as AQID.
    for (; i + 3 <= bytes.size(); i += 3) {
        std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    // One or two bytes remain, padded with zero bits on the right and filled up to four characters
    // with equals signs. A single FF gives the indexes 63 and 48, written as /w==.
    if (std::size_t rest = bytes.size() - i) {
        std::uint32_t v = bytes[i] << 16;
        if (rest == 2) v |= bytes[i + 1] << 8;
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

Json::Bytes base64Decode(std::string_view text) {
    auto fail = [] { throw Error("json: invalid base64 text", "json/bad-base64"); };
    // Removes at most two padding signs, the second only where the length shows that one was
    // already removed: QQ== shrinks to QQ=, then to QQ. Text without padding passes too. An equals
    // sign left over after this fails in the loop.
    if (!text.empty() && text.size() % 4 == 0 && text.back() == '=') text.remove_suffix(1);
    if (!text.empty() && text.size() % 4 == 3 && text.back() == '=') text.remove_suffix(1);
    // A single leftover character carries 6 bits, too few for a byte.
    if (text.size() % 4 == 1) fail();
    Json::Bytes out;
    out.reserve(text.size() / 4 * 3 + 2);
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        int v = 0;  // set on every path; fail() throws
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else fail();
        // acc collects 6 bits per character and gives up a byte once 8 are there. For AQID the
        // count runs 6, 12, 10, 8, leaving 4, 2 and 0 bits after the three bytes. Bits still left
        // at the end of the text are dropped.
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(acc >> bits));
            acc &= (1u << bits) - 1;
        }
    }
    return out;
}

}  // namespace qor::fw
