// A JSON value for every dynamic record of the library: requests, IR documents,
// results, option records. Arrays and objects are shared between copies and
// copied on first write, so passing trees around by value is cheap. Strings
// are immutable and shared too, through a one-word counted reference, which
// keeps a value two words wide: an object member of an IR node, most of them
// booleans and nulls, then takes 24 bytes with its name.
//
// Besides the JSON types there is Binary (bytes), written as base64 text; it
// carries picture bytes inside IR documents without a detour through text.
// Strings hold UTF-8; a lone surrogate read from a \u escape is kept as its
// three-byte generalized UTF-8 form so that it is written back unchanged.
#pragma once

#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qor::fw {

class Json;

namespace json_detail {

// A counted reference to a heap value, one word wide (std::shared_ptr takes
// two). Counting is atomic, so values may be shared across threads.
template <class T>
class Shared {
public:
    template <class... Args>
    static Shared make(Args&&... args) {
        Shared made;
        made.box_ = new Box{{1}, T(std::forward<Args>(args)...)};
        return made;
    }
    Shared(const Shared& other) noexcept : box_(other.box_) {
        if (box_) box_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    Shared(Shared&& other) noexcept : box_(std::exchange(other.box_, nullptr)) {}
    Shared& operator=(Shared other) noexcept {
        std::swap(box_, other.box_);
        return *this;
    }
    ~Shared() {
        if (box_ && box_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete box_;
    }

    explicit operator bool() const noexcept { return box_ != nullptr; }  // false once moved from
    T& operator*() const noexcept { return box_->value; }
    T* operator->() const noexcept { return &box_->value; }
    bool shared() const noexcept { return box_ && box_->refs.load(std::memory_order_acquire) > 1; }

private:
    Shared() = default;
    struct Box {
        std::atomic<long> refs;
        T value;
    };
    Box* box_ = nullptr;
};

}  // namespace json_detail

// The name of an object member, one word wide. The names the library writes
// itself (IR properties, request and result fields) point to one shared copy
// each; any other name is a heap copy of its own. A member then takes 24
// bytes instead of 48, and naming an IR property allocates nothing: a large
// document's IR holds millions of members.
class JsonKey {
public:
    JsonKey(std::string_view name);
    JsonKey(const char* name) : JsonKey(std::string_view(name)) {}
    JsonKey(const std::string& name) : JsonKey(std::string_view(name)) {}
    JsonKey(const JsonKey& other);
    JsonKey(JsonKey&& other) noexcept : bits_(std::exchange(other.bits_, empty())) {}
    JsonKey& operator=(const JsonKey& other);
    JsonKey& operator=(JsonKey&& other) noexcept;
    ~JsonKey();

    std::string_view view() const noexcept { return *name(); }
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }
    friend bool operator==(const JsonKey& a, std::string_view b) noexcept { return a.view() == b; }

private:
    // A std::string*, its low bit set when this key owns it.
    static std::uintptr_t empty() noexcept;
    const std::string* name() const noexcept { return reinterpret_cast<const std::string*>(bits_ & ~std::uintptr_t{1}); }
    bool owned() const noexcept { return bits_ & 1; }
    std::uintptr_t bits_;
};

// Limits of the JSON reader; each protects against one kind of hostile input.
struct JsonLimits {
    std::size_t maxDepth = 512;             // nesting of arrays and objects (stack use)
    std::size_t maxBytes = 1u << 30;        // input size accepted at all
};

class Json {
public:
    enum class Type { Null, Bool, Number, String, Binary, Array, Object };
    using Array = std::vector<Json>;
    using Member = std::pair<JsonKey, Json>;
    using Object = std::vector<Member>;  // members in insertion order
    using Bytes = std::vector<std::uint8_t>;

    Json() = default;
    Json(std::nullptr_t) {}
    Json(bool b) : v_(b) {}
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    Json(T n) : v_(static_cast<std::int64_t>(n)) {}
    Json(double d) : v_(d) {}
    Json(const char* s) : v_(Text::make(s)) {}
    Json(std::string s) : v_(Text::make(std::move(s))) {}
    Json(std::string_view s) : v_(Text::make(s)) {}
    Json(Array a) : v_(SharedArray::make(std::move(a))) {}
    Json(Object o) : v_(SharedObject::make(std::move(o))) {}

    static Json array() { return Json(Array{}); }
    static Json object() { return Json(Object{}); }
    static Json binary(Bytes bytes);
    static Json binary(std::span<const std::uint8_t> bytes) { return binary(Bytes(bytes.begin(), bytes.end())); }

    Type type() const noexcept {
        // In the order of the alternatives of `v_`, which is never valueless:
        // every alternative copies and moves without throwing. Asked for
        // every member of every node a walk meets, hence inline.
        constexpr Type kTypes[] = {Type::Null,   Type::Bool,   Type::Number, Type::Number,
                                   Type::String, Type::Binary, Type::Array,  Type::Object};
        return kTypes[v_.index()];
    }
    bool isNull() const noexcept { return type() == Type::Null; }
    bool isBool() const noexcept { return type() == Type::Bool; }
    bool isNumber() const noexcept { return type() == Type::Number; }
    bool isString() const noexcept { return type() == Type::String; }
    bool isBinary() const noexcept { return type() == Type::Binary; }
    bool isArray() const noexcept { return type() == Type::Array; }
    bool isObject() const noexcept { return type() == Type::Object; }
    // A number with an integral value (held exactly when it came as an integer).
    bool isInteger() const noexcept;
    // A number read or made as an integer, held exactly as int64.
    bool isExactInteger() const noexcept { return std::holds_alternative<std::int64_t>(v_); }

    // Typed access; each throws fw::Error "json/type" when the type differs.
    bool asBool() const;
    double asNumber() const;
    std::int64_t asInt() const;
    const std::string& asString() const;
    const Bytes& asBinary() const;
    const Array& asArray() const;
    const Object& asObject() const;

    // Mutable access, copying a shared array or object first.
    Array& mutableArray();
    Object& mutableObject();

    // Object member lookup: nullptr (or a null value) when absent or not an object.
    const Json* find(std::string_view key) const noexcept;
    const Json& operator[](std::string_view key) const noexcept;
    bool has(std::string_view key) const noexcept { return find(key) != nullptr; }
    // Sets a member, replacing one of the same name in place. Returns *this.
    Json& set(std::string_view key, Json value);
    bool erase(std::string_view key);
    // Appends to an array.
    Json& push(Json value);
    // Elements of an array or members of an object; 0 otherwise.
    std::size_t size() const noexcept;

    // Deep equality; numbers compare by value.
    friend bool operator==(const Json& a, const Json& b) noexcept;

    // Name of the type as a JavaScript program would see it: "null", "boolean",
    // "number", "string", "array", "object" (binary reads as "object").
    std::string_view typeName() const noexcept;

private:
    using Text = json_detail::Shared<const std::string>;
    using SharedBytes = json_detail::Shared<const Bytes>;
    using SharedArray = json_detail::Shared<Array>;
    using SharedObject = json_detail::Shared<Object>;
    std::variant<std::monostate, bool, std::int64_t, double, Text, SharedBytes, SharedArray, SharedObject> v_;
};

// Parses JSON text (RFC 8259; one value, surrounding white space allowed).
// Fails with fw::Error "json/parse-error" whose message names the offset.
Json parseJson(std::string_view text, const JsonLimits& limits = {});

// Writes compact JSON; `indent` > 0 pretty-prints with that many spaces.
// Non-finite numbers are written as null; binary values as base64 text.
std::string writeJson(const Json& value, int indent = 0);

// The JSON string literal of a text, with its quotation marks.
std::string quoteJson(std::string_view text);

// Base64 (RFC 4648, with padding), used for binary values.
std::string base64Encode(std::span<const std::uint8_t> bytes);
// Fails with fw::Error "json/bad-base64" on malformed text.
Json::Bytes base64Decode(std::string_view text);

}  // namespace qor::fw
