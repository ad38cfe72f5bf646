// The PDF object model: immutable values tagged by type. Arrays, dictionaries
// and streams are shared between copies; a stream's data is a view into the
// file (or into bytes the stream owns once it has been decrypted).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qor::pdf {

enum class ObjType : std::uint8_t { Null, Bool, Int, Real, Name, String, Array, Dict, Ref, Stream };

// "null", "bool", "int", "real", "name", "string", "array", "dict", "ref", "stream".
std::string_view typeName(ObjType type) noexcept;

struct Ref {
    std::int64_t num = 0;
    std::int64_t gen = 0;
    friend bool operator==(const Ref&, const Ref&) = default;
    friend auto operator<=>(const Ref&, const Ref&) = default;
};

// A name's bytes after #xx escapes, without the slash.
struct Name {
    std::string bytes;
};

// A string's bytes exactly as written (after escapes), not yet decrypted or decoded.
struct String {
    std::string bytes;
    bool hex = false;
};

class Object;
class Dict;
struct Stream;
using Array = std::vector<Object>;

class Object {
public:
    Object() = default;
    static Object boolean(bool b) { return Object(b); }
    static Object integer(std::int64_t n) { return Object(n); }
    static Object real(double d) { return Object(d); }
    static Object name(std::string bytes) { return Object(Name{std::move(bytes)}); }
    static Object string(std::string bytes, bool hex = false) { return Object(String{std::move(bytes), hex}); }
    static Object array(Array items);
    static Object dict(Dict dict);
    static Object ref(std::int64_t num, std::int64_t gen = 0) { return Object(Ref{num, gen}); }
    static Object stream(Stream stream);

    ObjType type() const noexcept { return static_cast<ObjType>(v_.index()); }
    bool is(ObjType t) const noexcept { return type() == t; }
    bool isNull() const noexcept { return is(ObjType::Null); }
    bool isInt() const noexcept { return is(ObjType::Int); }
    bool isNumber() const noexcept { return is(ObjType::Int) || is(ObjType::Real); }
    bool isName() const noexcept { return is(ObjType::Name); }
    bool isName(std::string_view value) const noexcept { return isName() && std::get<Name>(v_).bytes == value; }
    bool isString() const noexcept { return is(ObjType::String); }
    bool isArray() const noexcept { return is(ObjType::Array); }
    bool isDict() const noexcept { return is(ObjType::Dict); }
    bool isRef() const noexcept { return is(ObjType::Ref); }
    bool isStream() const noexcept { return is(ObjType::Stream); }

    // Typed access; each requires the matching type (checked with `is` first).
    bool asBool() const { return std::get<bool>(v_); }
    std::int64_t asInt() const { return std::get<std::int64_t>(v_); }
    double asNumber() const { return isInt() ? static_cast<double>(asInt()) : std::get<double>(v_); }
    const std::string& asName() const { return std::get<Name>(v_).bytes; }
    const String& asString() const { return std::get<String>(v_); }
    const Array& asArray() const { return *std::get<std::shared_ptr<const Array>>(v_); }
    const Dict& asDict() const { return *std::get<std::shared_ptr<const Dict>>(v_); }
    const Ref& asRef() const { return std::get<Ref>(v_); }
    const Stream& asStream() const { return *std::get<std::shared_ptr<const Stream>>(v_); }

    // The entry of a dictionary, or of a stream's dictionary; null otherwise.
    const Object& get(std::string_view key) const noexcept;
    // The dictionary of a dict or a stream; nullptr for anything else.
    const Dict* dictOf() const noexcept;

private:
    template <class T>
    explicit Object(T value) : v_(std::move(value)) {}
    std::variant<std::monostate, bool, std::int64_t, double, Name, String, std::shared_ptr<const Array>,
                 std::shared_ptr<const Dict>, Ref, std::shared_ptr<const Stream>>
        v_;
};

// Entries in the order written; a key repeated keeps its last value (in the
// place of its first).
class Dict {
public:
    using Entry = std::pair<std::string, Object>;

    Dict() = default;
    // Entries as parsed; later duplicates replace earlier ones.
    explicit Dict(std::vector<Entry> entries);

    void set(std::string key, Object value);
    // The entry's value, or nullptr when absent.
    const Object* find(std::string_view key) const noexcept;
    const Object& get(std::string_view key) const noexcept;
    bool has(std::string_view key) const noexcept { return find(key) != nullptr; }
    const std::vector<Entry>& entries() const noexcept { return entries_; }
    std::size_t size() const noexcept { return entries_.size(); }

private:
    std::vector<Entry> entries_;
};

struct Stream {
    Dict dict;
    // The encoded data between `stream` and `endstream`, not decoded; a view
    // into the file or into `owned`.
    std::span<const std::uint8_t> raw;
    std::shared_ptr<const std::vector<std::uint8_t>> owned;
};

// An object read from the file with its number and generation.
struct IndirectObject {
    std::int64_t num = 0;
    std::int64_t gen = 0;
    Object value;
};

// The shared null returned by lookups that find nothing.
const Object& nullObject() noexcept;

}  // namespace qor::pdf
