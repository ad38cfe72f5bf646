// The PDF tokenizer: turns a range of bytes into tokens. Names and strings
// are decoded (escapes applied) into their token; everything else is a view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qor::pdf {

enum class TokenKind : std::uint8_t {
    Name,        // value: the name's bytes after #xx escapes
    Int,         // integer; raw: the text
    Real,        // real; raw: the text
    String,      // value: a literal string's bytes
    Hex,         // value: a hex string's bytes
    Keyword,     // raw: the keyword (obj, R, true, stream, ...)
    Whitespace,  // only with keepWhitespace
    EofMarker,   // the comment %%EOF
    OpenArray,
    CloseArray,
    OpenDict,
    CloseDict,
};

// "name", "int", "real", "string", "hex", "kw", "ws", "eof_marker",
// "open_arr", "close_arr", "open_dict", "close_dict".
std::string_view kindName(TokenKind kind) noexcept;

struct Token {
    TokenKind kind{};
    std::size_t offset = 0;
    std::size_t end = 0;
    std::string value;    // names and strings
    std::string_view raw;  // the token's text, a view into the input
    std::int64_t integer = 0;
    double real = 0;

    bool isKeyword(std::string_view word) const noexcept { return kind == TokenKind::Keyword && raw == word; }
};

struct LexerOptions {
    std::size_t start = 0;
    std::optional<std::size_t> end;  // exclusive; clamped to the input
    bool keepWhitespace = false;
};

class Lexer {
public:
    explicit Lexer(std::span<const std::uint8_t> bytes, const LexerOptions& options = {});

    // The next token, or nothing at the end. Fails with "pdf/tokenizer/..."
    // ParseErrors on malformed syntax.
    std::optional<Token> next();
    // The next token without consuming it.
    const Token* peek();
    std::size_t pos() const noexcept { return peeked_ ? peeked_->offset : pos_; }
    // Moves to an offset within the input ("pdf/tokenizer/bad-seek" otherwise)
    // and forgets a peeked token.
    void seek(std::size_t offset);
    std::span<const std::uint8_t> bytes() const noexcept { return bytes_; }
    std::size_t end() const noexcept { return end_; }

    enum class RefTail : std::uint8_t { No, Yes, Unsure };
    // Whether the bytes ahead read a generation number and R (what turns an
    // integer just read into a reference), without tokenizing them; on Yes,
    // `gen` is the number and the lexer has moved past the R. Unsure when a
    // comment is in the way or white space is kept. Needs no token peeked.
    RefTail refTail(std::int64_t& gen);

private:
    std::optional<Token> scan();
    void skipWhitespaceAndComments(std::optional<Token>& marker);
    void name(Token& token);
    void hexString(Token& token);
    void literalString(Token& token);
    void number(Token& token);

    std::span<const std::uint8_t> bytes_;
    std::size_t pos_;
    std::size_t end_;
    bool keepWhitespace_;
    std::optional<Token> peeked_;
};

}  // namespace qor::pdf
