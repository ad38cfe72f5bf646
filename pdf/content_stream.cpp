/*
 * Splits a content stream into operations, each an operator with the operands before it.
 * ContentParser::next resets the one Operation it reuses, and readOperation fills it from the
 * lexer until a keyword ends the operands. BI leads to readInlineImage, which takes the image data
 * straight from the bytes and then moves the lexer past EI. Operator texts and image data are
 * views, so the bytes must outlive the operations.
 */
#include "pdf/content_stream.h"

#include <iterator>

#include "pdf/content_ops.h"
#include "pdf/parser.h"
#include "pdf/pdf_errors.h"
#include "pdf/syntax.h"

namespace qor::pdf {

namespace {

fw::Json at(std::size_t offset) { return fw::Json::Object{{"offset", offset}}; }

// The lexer reports these as keywords although they are values; without this test they would be
// taken for operators.
bool isOperandKeyword(std::string_view word) { return word == "true" || word == "false" || word == "null"; }

std::optional<std::int64_t> declaredLength(const Dict& dict) {
    // The short key is tried first; Length counts when L is absent, negative or not an integer.
    for (const char* key : {"L", "Length"}) {
        const Object& value = dict.get(key);
        if (value.isInt() && value.asInt() >= 0) return value.asInt();
    }
    return std::nullopt;
}

// Also true for a length that cannot be used, so that readInlineImage can report it.
bool declaresLength(const Dict& dict) { return dict.has("L") || dict.has("Length"); }

// `EI` at `at`, followed by white space or the end.
bool eiAt(std::span<const std::uint8_t> bytes, std::size_t at) {
    return at + 2 <= bytes.size() && bytes[at] == 'E' && bytes[at + 1] == 'I' &&
           (at + 2 == bytes.size() || isWhite(bytes[at + 2]));
}

// Where the data ends when it has the declared length: the offset after EI.
std::optional<std::size_t> endByLength(std::span<const std::uint8_t> bytes, std::size_t start, std::int64_t length) {
    // Compares with the bytes left rather than adding first, so a huge length cannot overflow the
    // sum. The caller passes a start within the bytes and a length that is not negative.
    if (static_cast<std::uint64_t>(length) > bytes.size() - start) return std::nullopt;
    std::size_t after = start + static_cast<std::size_t>(length);
    while (after < bytes.size() && isWhite(bytes[after])) ++after;
    // The result is the position of the E; the caller adds 2 to step over the marker.
    return eiAt(bytes, after) ? std::optional(after) : std::nullopt;
}

// The first EI with white space (or the start or end of the data) on both sides.
std::optional<std::size_t> searchEi(std::span<const std::uint8_t> bytes, std::size_t start) {
    std::string_view text = asText(bytes);
    for (std::size_t at = text.find("EI", start); at != std::string_view::npos; at = text.find("EI", at + 1)) {
        if ((at == start || isWhite(bytes[at - 1])) && eiAt(bytes, at)) return at;
    }
    return std::nullopt;
}

}  // namespace

ContentParser::ContentParser(std::span<const std::uint8_t> bytes, const ContentParseOptions& options)
    : bytes_(bytes), options_(options), lexer_(bytes) {}

void ContentParser::issue(std::string code, std::string message, std::size_t offset, bool lost) {
    if (options_.issues) options_.issues->push_back({std::move(code), std::move(message), offset, lost});
}

Operation* ContentParser::next() {
    if (done_) return nullptr;
    current_.args.clear();
    current_.data = {};
    current_.compat = current_.unknown = false;
    try {
        if (readOperation()) return &current_;
    } catch (const ParseError& error) {
        if (!options_.tolerant) throw;
        // Prefers the place named by the error and falls back to where the lexer stands.
        const fw::Json* offset = error.context().find("offset");
        issue(error.code(), error.what(), offset && offset->isInteger() ? static_cast<std::size_t>(offset->asNumber()) : lexer_.pos(),
              true);
    }
    // Reached at the end and after a tolerated error; operands gathered before the error are not
    // returned.
    done_ = true;
    return nullptr;
}

bool ContentParser::readOperation() {
    while (const Token* token = lexer_.peek()) {
        if (token->kind == TokenKind::EofMarker) {  // a comment here
            lexer_.next();
            continue;
        }
        if (token->kind != TokenKind::Keyword || isOperandKeyword(token->raw)) {
            // Checked before parsing, so the 4097th operand fails. An array or dictionary counts
            // as one.
            if (current_.args.size() >= kMaxOperands) {
                throwParse("pdf/content/too-many-operands",
                           "more than " + std::to_string(kMaxOperands) + " operands before an operator", at(token->offset));
            }
            current_.args.push_back(parseObject(lexer_));
            continue;
        }
        Token keyword = *lexer_.next();
        current_.op = keyword.raw;
        if (keyword.raw == "BI") {
            readInlineImage(keyword.offset);
            return true;
        }
        if (keyword.raw == "BX") ++compatDepth_;
        // Sections nest, so they are counted. A stray EX leaves the depth at 0, as the unsigned
        // counter would otherwise wrap.
        if (keyword.raw == "EX" && compatDepth_ > 0) --compatDepth_;
        if (isOp(keyword.raw)) return true;
        std::string op = latin1ToUtf8(keyword.raw);
        // Comes before the tolerant case: inside a BX section an unknown operator is no issue in
        // either mode.
        if (compatDepth_ > 0) {
            current_.compat = true;
        } else if (options_.tolerant) {
            current_.unknown = true;
            issue("pdf/content/unknown-op", "unknown content-stream operator \"" + op + "\" kept", keyword.offset, false);
        } else {
            throwParse("pdf/content/unknown-op", "unknown content-stream operator \"" + op + "\"", at(keyword.offset));
        }
        return true;
    }
    // Set before the leftover operands are handed out, so that the call after them returns
    // nullptr.
    done_ = true;
    if (current_.args.empty()) return false;
    current_.op = kTrailingOp;
    return true;
}

void ContentParser::readInlineImage(std::size_t offset) {
    current_.args.clear();  // operands before BI belong to nothing
    std::vector<Dict::Entry> entries;
    while (true) {
        const Token* token = lexer_.peek();
        if (!token) throwParse("pdf/content/inline-image/no-ID", "inline image missing ID marker", at(offset));
        if (token->isKeyword("ID")) break;
        if (token->kind != TokenKind::Name) {
            throwParse("pdf/content/inline-image/bad-key", "inline image dict keys must be names", at(token->offset));
        }
        std::string key = lexer_.next()->value;
        if (!lexer_.peek()) throwParse("pdf/content/inline-image/no-ID", "inline image missing ID marker", at(offset));
        entries.emplace_back(std::move(key), parseObject(lexer_));
    }
    std::size_t start = lexer_.next()->end;
    // One white-space byte separates ID from the data; more of them may already be image bytes.
    if (start < bytes_.size() && isWhite(bytes_[start])) ++start;
    Dict dict(std::move(entries));

    std::optional<std::size_t> ei;
    std::size_t dataEnd = 0;
    if (auto length = declaredLength(dict)) {
        // The declared length is used only when an EI follows it; otherwise ei stays empty and the
        // search below decides.
        if ((ei = endByLength(bytes_, start, *length))) dataEnd = start + static_cast<std::size_t>(*length);
    }
    if (!ei) {
        if (declaresLength(dict)) {
            issue("pdf/content/inline-image/bad-length", "inline image /L does not reach an EI marker; EI searched instead",
                  start, false);
        }
        ei = searchEi(bytes_, start);
        if (!ei) throwParse("pdf/content/inline-image/no-EI", "inline image missing EI marker", at(start));
        dataEnd = *ei;
        // Drops one separator before EI: for "ab", a line feed and EI, ei is 3 and dataEnd becomes
        // 2. The first test keeps empty data from ending before its start.
        if (dataEnd > start && isWhite(bytes_[dataEnd - 1])) --dataEnd;
    }
    current_.args.push_back(Object::dict(std::move(dict)));
    current_.data = bytes_.subspan(start, dataEnd - start);
    // The lexer has not read the image data, so it must be moved past it or it would read the
    // pixels as tokens.
    lexer_.seek(*ei + 2);
}

std::vector<Operation> parseContentStream(std::span<const std::uint8_t> bytes, const ContentParseOptions& options) {
    std::vector<Operation> operations;
    ContentParser parser(bytes, options);
    while (Operation* operation = parser.next()) {
        // The operands move into a vector of their exact size; the parser
        // keeps its own, grown once, for the next operation.
        std::vector<Object>& args = operation->args;
        operations.push_back({operation->op,
                              {std::make_move_iterator(args.begin()), std::make_move_iterator(args.end())},
                              operation->data,
                              operation->compat,
                              operation->unknown});
    }
    return operations;
}

std::optional<std::string> contentParseFailure(std::span<const std::uint8_t> bytes) {
    try {
        // Default options, so the first problem throws instead of being recorded.
        ContentParser parser(bytes);
        while (parser.next()) {
        }
    } catch (const ParseError& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

}  // namespace qor::pdf
