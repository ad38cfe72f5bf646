/*
 * Builds PDF objects from the lexer's tokens by recursive descent. parseValue consumes a token and
 * picks the object type, and parseArray and parseDict call it back one level deeper for their
 * contents. parseIndirect adds the frame of object number, generation, obj and endobj, and hands a
 * dictionary followed by a stream keyword to streamData. The lexer's position is the state they
 * share: a function starts right behind what its caller consumed and leaves it behind its own last
 * token. Malformed input throws, with the byte offset where parsing stopped or the open construct
 * began.
 */
#include "pdf/parser.h"

#include <algorithm>

#include "pdf/pdf_errors.h"
#include "pdf/syntax.h"

namespace qor::pdf {

namespace {

// One set for the whole process. The limits are read at each check, so a change applies to all
// later checks, whichever lexer is being read.
ParserLimits gLimits;

fw::Json at(std::size_t offset) { return fw::Json::Object{{"offset", offset}}; }

Object parseValue(Lexer& lexer, std::size_t depth);

// Called with the opening bracket already consumed; offset is that bracket's place, used when the
// array never closes.
Object parseArray(Lexer& lexer, std::size_t depth, std::size_t offset) {
    Array items;
    while (true) {
        const Token* token = lexer.peek();
        if (!token) throwParse("pdf/parser/unterminated-array", "array not closed", at(offset));
        if (token->kind == TokenKind::CloseArray) {
            lexer.next();
            return Object::array(std::move(items));
        }
        // Tested after the closing bracket, so an array of exactly maxArrayLen items passes and
        // one more item fails.
        if (items.size() >= gLimits.maxArrayLen) {
            throwParse("pdf/parser/array-too-long", "array exceeds parserLimits.maxArrayLen",
                       fw::Json::Object{{"offset", offset}, {"limit", gLimits.maxArrayLen}});
        }
        items.push_back(parseValue(lexer, depth + 1));
    }
}

// Also starts behind its opening token. Entries are gathered in the order written, repeated keys
// included, and handed to Dict together.
Object parseDict(Lexer& lexer, std::size_t depth, std::size_t offset) {
    std::vector<Dict::Entry> entries;
    while (true) {
        std::optional<Token> key = lexer.next();
        if (!key) throwParse("pdf/parser/unterminated-dict", "dict not closed", at(offset));
        if (key->kind == TokenKind::CloseDict) return Object::dict(Dict(std::move(entries)));
        if (key->kind != TokenKind::Name) {
            throwParse("pdf/parser/dict-key-not-name", "expected /Name as dict key", at(key->offset));
        }
        // Input that ends after a key is reported at the key's end. A closing token there instead
        // of a value is refused by parseValue as unbalanced.
        if (!lexer.peek()) throwParse("pdf/parser/eof", "unexpected end of input", at(key->end));
        entries.emplace_back(std::move(key->value), parseValue(lexer, depth + 1));
    }
}

// An integer followed by a second integer and R is a reference; otherwise the
// lexer steps back behind the integer. The bytes ahead answer most cases
// without tokens (numbers follow numbers all through content streams).
Object integerOrRef(Lexer& lexer, const Token& first) {
    std::int64_t gen = 0;
    switch (lexer.refTail(gen)) {
    case Lexer::RefTail::Yes: return Object::ref(first.integer, gen);
    case Lexer::RefTail::No: return Object::integer(first.integer);
    case Lexer::RefTail::Unsure: break;
    }
    // The place right behind the first integer, needed if the second one has to be given back. In
    // "1 2 3" the 2 is consumed, the 3 is not R, and the seek makes 2 the next value again.
    std::size_t after = lexer.pos();
    const Token* second = lexer.peek();
    if (second && second->kind == TokenKind::Int) {
        gen = second->integer;
        lexer.next();
        const Token* third = lexer.peek();
        if (third && third->isKeyword("R")) {
            lexer.next();
            return Object::ref(first.integer, gen);
        }
        lexer.seek(after);
    }
    return Object::integer(first.integer);
}

Object parseValue(Lexer& lexer, std::size_t depth) {
    // Checked before a token is taken. The outermost object has depth 0, so contents nested
    // maxDepth levels inside it are still accepted, and the limit keeps the recursion from
    // exhausting the call stack.
    if (depth > gLimits.maxDepth) {
        throwParse("pdf/parser/depth-exceeded", "parser depth limit exceeded",
                   fw::Json::Object{{"offset", lexer.pos()}, {"limit", gLimits.maxDepth}});
    }
    std::optional<Token> token = lexer.next();
    if (!token) throwParse("pdf/parser/eof", "unexpected end of input", at(lexer.pos()));
    switch (token->kind) {
    case TokenKind::Int: return integerOrRef(lexer, *token);
    case TokenKind::Real: return Object::real(token->real);
    case TokenKind::Name: return Object::name(std::move(token->value));
    case TokenKind::String: return Object::string(std::move(token->value), false);
    // The flag records that the string was written in hexadecimal; a literal string passes false.
    case TokenKind::Hex: return Object::string(std::move(token->value), true);
    case TokenKind::OpenArray: return parseArray(lexer, depth, token->offset);
    case TokenKind::OpenDict: return parseDict(lexer, depth, token->offset);
    case TokenKind::Keyword:
        if (token->raw == "null") return Object();
        if (token->raw == "true") return Object::boolean(true);
        if (token->raw == "false") return Object::boolean(false);
        throwParse("pdf/parser/unexpected-keyword", "unexpected keyword \"" + latin1ToUtf8(token->raw) + "\"",
                   at(token->offset));
    // parseArray and parseDict take their own closing tokens, so one that arrives here has no
    // matching opener or stands where a value is due.
    case TokenKind::CloseArray:
    case TokenKind::CloseDict:
        throwParse("pdf/parser/unbalanced", "unexpected " + std::string(kindName(token->kind)), at(token->offset));
    default:
        throwParse("pdf/parser/unexpected-token",
                   "unexpected token of kind \"" + std::string(kindName(token->kind)) + "\"", at(token->offset));
    }
}

// The caller supplies the error code and message, so a failure names the field that was expected.
std::int64_t expectInt(Lexer& lexer, const char* code, const char* message) {
    std::optional<Token> token = lexer.next();
    if (!token || token->kind != TokenKind::Int) throwParse(code, message, at(token ? token->offset : lexer.pos()));
    return token->integer;
}

// The stream's data: by its /Length when that fits and is followed by
// `endstream`, else up to the first `endstream` found.
std::span<const std::uint8_t> streamData(Lexer& lexer, const Dict& dict, const LengthResolver& resolveLength,
                                         const EndstreamFinder& findEndstream) {
    std::span<const std::uint8_t> bytes = lexer.bytes();
    std::size_t limit = lexer.end();
    std::size_t start = lexer.pos();
    // Skips one line end after the stream keyword: CR LF, LF alone or CR alone. Further line ends
    // belong to the data.
    if (start < limit && bytes[start] == '\r') ++start;
    if (start < limit && bytes[start] == '\n') ++start;

    std::optional<std::int64_t> length;
    const Object& declared = dict.get("Length");
    if (declared.isInt()) {
        length = declared.asInt();
    } else if (declared.isRef() && resolveLength) {
        // An indirect length is looked up only when the caller gave a resolver; otherwise, or when
        // the result is no integer, the length counts as unknown.
        Object resolved = resolveLength(declared.asRef());
        if (resolved.isInt()) length = resolved.asInt();
    }
    std::size_t dataEnd;
    // Compares with the room left instead of adding to start, so a huge length cannot overflow.
    // Negative lengths and those past the end fall through to the search.
    if (length && *length >= 0 && static_cast<std::uint64_t>(*length) <= limit - start) {
        dataEnd = start + static_cast<std::size_t>(*length);
    } else {
        // The search looks at no more than maxStreamBytes from the start of the data, which bounds
        // the scan when the keyword is missing.
        std::size_t quotaEnd = start + std::min(limit - start, gLimits.maxStreamBytes);
        std::optional<std::size_t> found;
        if (findEndstream) {
            found = findEndstream(start, quotaEnd);
        } else if (std::size_t at = asText(bytes.subspan(start, quotaEnd - start)).find("endstream"); at != std::string_view::npos) {
            found = start + at;
        }
        // A position from the caller's finder is held to the same window as the built-in search
        // before it is used as an index.
        if (!found || *found < start || *found >= quotaEnd) {
            throwParse("pdf/parser/stream/no-endstream", "cannot locate endstream within quota", at(start));
        }
        dataEnd = *found;
        // Removes the one line end before the keyword, LF first and then CR: data "abc" followed
        // by CR LF and endstream gives three bytes. With a usable /Length nothing is trimmed.
        if (dataEnd > start && bytes[dataEnd - 1] == '\n') --dataEnd;
        if (dataEnd > start && bytes[dataEnd - 1] == '\r') --dataEnd;
    }
    std::size_t after = dataEnd;
    // White space between the data and the keyword is passed over first, so the offset in the
    // error below is where endstream was expected.
    while (after < limit && (bytes[after] == ' ' || bytes[after] == '\t' || bytes[after] == '\n' || bytes[after] == '\r')) {
        ++after;
    }
    lexer.seek(after);
    std::optional<Token> keyword = lexer.next();
    if (!keyword || !keyword->isKeyword("endstream")) {
        throwParse("pdf/parser/stream/expected-endstream", "expected endstream", at(after));
    }
    // A view into the lexer's input, not a copy, so those bytes must outlive its use.
    return bytes.subspan(start, dataEnd - start);
}

}  // namespace

const ParserLimits& parserLimits() noexcept { return gLimits; }

const ParserLimits& setParserLimits(const fw::Json& limits) {
    auto take = [&](const char* key, std::size_t& slot) {
        const fw::Json& value = limits[key];
        // A missing key, a fraction, zero or a negative number leaves the earlier limit in place;
        // with maxDepth 0 and maxArrayLen 500, just the array limit changes.
        if (value.isExactInteger() && value.asInt() > 0) slot = static_cast<std::size_t>(value.asInt());
    };
    take("maxDepth", gLimits.maxDepth);
    take("maxArrayLen", gLimits.maxArrayLen);
    take("maxStreamBytes", gLimits.maxStreamBytes);
    return gLimits;
}

Object parseObject(Lexer& lexer) { return parseValue(lexer, 0); }

// Expects the lexer at the object number. resolveLength and findEndstream matter only for streams.
IndirectObject parseIndirect(Lexer& lexer, const LengthResolver& resolveLength, const EndstreamFinder& findEndstream) {
    IndirectObject result;
    result.num = expectInt(lexer, "pdf/parser/indirect-bad-num", "expected object number");
    result.gen = expectInt(lexer, "pdf/parser/indirect-bad-gen", "expected generation number");
    std::optional<Token> obj = lexer.next();
    if (!obj || !obj->isKeyword("obj")) {
        throwParse("pdf/parser/indirect-missing-obj", "expected obj keyword", at(obj ? obj->offset : lexer.pos()));
    }
    result.value = parseObject(lexer);
    // Only a dictionary can head a stream; after any other value the next token must be endobj.
    if (result.value.isDict()) {
        const Token* next = lexer.peek();
        if (next && next->isKeyword("stream")) {
            std::size_t afterKeyword = next->end;
            // streamData reads raw bytes from the lexer's position, so that position must be
            // exactly behind the keyword.
            lexer.seek(afterKeyword);
            Stream stream{result.value.asDict(), {}, nullptr};
            stream.raw = streamData(lexer, stream.dict, resolveLength, findEndstream);
            result.value = Object::stream(std::move(stream));
        }
    }
    std::optional<Token> endobj = lexer.next();
    if (!endobj || !endobj->isKeyword("endobj")) {
        throwParse("pdf/parser/indirect-missing-endobj", "expected endobj",
                   at(endobj ? endobj->offset : lexer.pos()));
    }
    return result;
}

// Parses the first object and does not look at what follows it.
Object parseFromBytes(std::span<const std::uint8_t> bytes) {
    Lexer lexer(bytes);
    return parseObject(lexer);
}

IndirectObject parseIndirectFromBytes(std::span<const std::uint8_t> bytes, std::size_t offset,
                                      const LengthResolver& resolveLength, const EndstreamFinder& findEndstream) {
    Lexer lexer(bytes, {.start = offset});
    return parseIndirect(lexer, resolveLength, findEndstream);
}

Header readHeader(std::span<const std::uint8_t> bytes) {
    // Also keeps the subtraction below from wrapping around on short input.
    if (bytes.size() < 8) throwParse("pdf/document/short", "input too short to contain a PDF header");
    std::string_view text = asText(bytes);
    // The last offset at which the prefix may begin. The search window is longer by the prefix's
    // length, so a header starting right at that offset is still found.
    std::size_t last = std::min<std::size_t>(bytes.size() - 5, 1024);
    std::size_t found = text.substr(0, last + kHeaderPrefix.size()).find(kHeaderPrefix);
    if (found == std::string_view::npos) {
        throwParse("pdf/document/bad-header", "no %PDF- header found in first 1024 bytes");
    }
    std::size_t start = found + kHeaderPrefix.size();
    std::size_t end = start;
    while (end < bytes.size() && !isEol(bytes[end])) ++end;
    // The version is the text up to the line end, unchecked: "%PDF-1.7" followed by LF gives "1.7"
    // and, once the line end is skipped below, an end of 9.
    Header header{latin1ToUtf8(text.substr(start, end - start)), end};
    // Moves past a single line end, whether CR, LF or CR LF; blank lines after it are not skipped.
    if (header.end < bytes.size() && bytes[header.end] == '\r') ++header.end;
    if (header.end < bytes.size() && bytes[header.end] == '\n') ++header.end;
    return header;
}

}  // namespace qor::pdf
