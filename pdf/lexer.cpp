/*
 * Cuts a byte range into PDF tokens, one at a time, with a cursor pos_ that reading does not carry
 * past end_. Both next() and peek() go through scan(), which skips white space and comments, then
 * picks a reader by the first byte; the reader sets the kind and any decoded value, and scan()
 * adds the end and the raw text. One token of look-ahead sits in peeked_, and while it is held
 * pos_ already lies beyond it. Malformed input throws a ParseError with the byte offset. Raw text
 * is a view, so the input must outlive the tokens.
 */
#include "pdf/lexer.h"

#include <charconv>
#include <cmath>

#include "pdf/pdf_errors.h"
#include "pdf/syntax.h"

namespace qor::pdf {

namespace {

[[noreturn]] void fail(const char* code, const char* message, std::size_t offset) {
    throwParse(code, message, fw::Json::Object{{"offset", offset}});
}

}  // namespace

void throwParse(const char* code, const std::string& message, fw::Json context) {
    throw ParseError(message, code, std::move(context));
}

std::string_view kindName(TokenKind kind) noexcept {
    // Indexed by the enum's value, so the order must follow TokenKind; a kind added there needs
    // its name at the same position here.
    static constexpr std::string_view kNames[] = {"name", "int",        "real",     "string",    "hex",       "kw",
                                                  "ws",   "eof_marker", "open_arr", "close_arr", "open_dict", "close_dict"};
    return kNames[static_cast<std::size_t>(kind)];
}

Lexer::Lexer(std::span<const std::uint8_t> bytes, const LexerOptions& options)
    : bytes_(bytes), keepWhitespace_(options.keepWhitespace) {
    // end_ is settled first because pos_ is clamped to it: a start beyond the end gives a lexer
    // with no tokens.
    end_ = options.end ? std::min(*options.end, bytes.size()) : bytes.size();
    pos_ = std::min(options.start, end_);
}

std::optional<Token> Lexer::next() {
    if (peeked_) return std::exchange(peeked_, std::nullopt);
    return scan();
}

const Token* Lexer::peek() {
    if (!peeked_) {
        peeked_ = scan();
        if (!peeked_) return nullptr;
    }
    // The pointer leads into peeked_, so it holds only until the next call of next() or seek().
    return &*peeked_;
}

void Lexer::seek(std::size_t offset) {
    // The limit is the whole input, not end_. An offset between the two is accepted, but scan()
    // then finds pos_ at or past end_ and returns nothing.
    if (offset > bytes_.size()) fail("pdf/tokenizer/bad-seek", "seek out of range", offset);
    peeked_.reset();
    pos_ = offset;
}

Lexer::RefTail Lexer::refTail(std::int64_t& gen) {
    if (keepWhitespace_) return RefTail::Unsure;
    // Works on a copy of the cursor, so No and Unsure leave pos_ alone and the caller can go on
    // with next(). With "0 R" ahead, gen becomes 0 and pos_ ends past the R; with "0 obj" ahead
    // the answer is No.
    std::size_t at = pos_;
    auto skipWhite = [&] {
        while (at < end_ && isWhite(bytes_[at])) ++at;
    };
    skipWhite();
    if (at < end_ && bytes_[at] == '%') return RefTail::Unsure;
    // The generation: an integer token, so a sign, digits, and no point after them.
    std::size_t start = at;
    if (at < end_ && (bytes_[at] == '+' || bytes_[at] == '-')) ++at;
    std::size_t digits = at;
    while (at < end_ && isDigit(bytes_[at])) ++at;
    if (at == digits || (at < end_ && bytes_[at] == '.')) return RefTail::No;
    std::string_view text = asText(bytes_.subspan(start, at - start));
    if (text.front() == '+') text.remove_prefix(1);
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), gen);
    // Digits too long for 64 bits would come out of number() as a real, so they cannot be a
    // generation.
    if (ec != std::errc()) return RefTail::No;
    skipWhite();
    if (at < end_ && bytes_[at] == '%') return RefTail::Unsure;
    // The R must stand alone: in "0 Rx" a regular byte follows, and the keyword would be Rx.
    if (at >= end_ || bytes_[at] != 'R' || (at + 1 < end_ && isRegular(bytes_[at + 1]))) return RefTail::No;
    pos_ = at + 1;
    return RefTail::Yes;
}

void Lexer::skipWhitespaceAndComments(std::optional<Token>& marker) {
    while (pos_ < end_) {
        std::uint8_t b = bytes_[pos_];
        if (isWhite(b)) {
            if (keepWhitespace_) return;
            ++pos_;
        } else if (b == '%') {
            std::size_t start = pos_;
            // Tested before comments are skipped, since the marker is itself a comment. Only the
            // marker's own bytes are consumed; what follows on its line is read as ordinary input.
            if (asText(bytes_.subspan(pos_, end_ - pos_)).starts_with(kEofMarker)) {
                pos_ += kEofMarker.size();
                marker = Token{TokenKind::EofMarker, start, pos_};
                marker->raw = asText(bytes_.subspan(start, pos_ - start));
                return;
            }
            while (pos_ < end_ && !isEol(bytes_[pos_])) ++pos_;
            // Takes CR, LF or CR LF together with the comment, so with keepWhitespace this line
            // end does not show up in a Whitespace token.
            if (pos_ < end_ && bytes_[pos_] == '\r') ++pos_;
            if (pos_ < end_ && bytes_[pos_] == '\n') ++pos_;
        } else {
            return;
        }
    }
}

std::optional<Token> Lexer::scan() {
    std::optional<Token> marker;
    skipWhitespaceAndComments(marker);
    if (marker) return marker;
    if (pos_ >= end_) return std::nullopt;
    Token token;
    token.offset = pos_;
    std::uint8_t b = bytes_[pos_];
    if (isWhite(b)) {  // only reached with keepWhitespace
        while (pos_ < end_ && isWhite(bytes_[pos_])) ++pos_;
        token.kind = TokenKind::Whitespace;
    } else if (b == '/') {
        name(token);
    } else if (b == '[' || b == ']') {
        ++pos_;
        token.kind = b == '[' ? TokenKind::OpenArray : TokenKind::CloseArray;
    } else if (b == '<') {
        if (pos_ + 1 < end_ && bytes_[pos_ + 1] == '<') {
            pos_ += 2;
            token.kind = TokenKind::OpenDict;
        } else {
            hexString(token);
        }
    } else if (b == '>') {
        if (pos_ + 1 < end_ && bytes_[pos_ + 1] == '>') {
            pos_ += 2;
            token.kind = TokenKind::CloseDict;
        } else {
            fail("pdf/tokenizer/unexpected-rangle", "lone > outside hex string", pos_);
        }
    } else if (b == '(') {
        literalString(token);
    } else if (b == '+' || b == '-' || b == '.' || isDigit(b)) {
        number(token);
    } else {
        while (pos_ < end_ && isRegular(bytes_[pos_])) ++pos_;
        // A byte that is not regular and starts none of the forms above would leave pos_ in place,
        // and a caller looping on next() would never advance.
        if (pos_ == token.offset) fail("pdf/tokenizer/empty-keyword", "empty keyword", pos_);
        token.kind = TokenKind::Keyword;
    }
    token.end = pos_;
    token.raw = asText(bytes_.subspan(token.offset, pos_ - token.offset));
    return token;
}

void Lexer::name(Token& token) {
    token.kind = TokenKind::Name;
    ++pos_;
    while (pos_ < end_ && isRegular(bytes_[pos_])) {
        std::uint8_t b = bytes_[pos_];
        if (b != '#') {
            token.value.push_back(static_cast<char>(b));
            ++pos_;
            continue;
        }
        // The # and its two digits must all lie before end_, or the reads below would leave the
        // range.
        if (end_ - pos_ < 3) fail("pdf/tokenizer/bad-name-escape", "truncated #xx escape in name", pos_);
        if (!isHexDigit(bytes_[pos_ + 1]) || !isHexDigit(bytes_[pos_ + 2])) {
            fail("pdf/tokenizer/bad-name-escape", "invalid hex digits in name escape", pos_);
        }
        // For #41 this gives 4 * 16 + 1 = 65, the letter A. An escaped byte goes straight into the
        // value, so #20 puts a space in the name without ending it.
        token.value.push_back(static_cast<char>(hexValue(bytes_[pos_ + 1]) * 16 + hexValue(bytes_[pos_ + 2])));
        pos_ += 3;
    }
}

void Lexer::hexString(Token& token) {
    token.kind = TokenKind::Hex;
    ++pos_;
    // The first digit of a pair, or -1 between pairs. It survives white space, so <4 1> gives the
    // single byte 65.
    int high = -1;
    while (pos_ < end_) {
        std::uint8_t b = bytes_[pos_++];
        if (b == '>') break;
        if (isWhite(b)) continue;
        if (!isHexDigit(b)) fail("pdf/tokenizer/bad-hex", "non-hex byte in hex string", pos_ - 1);
        if (high < 0) {
            high = hexValue(b);
        } else {
            token.value.push_back(static_cast<char>(high * 16 + hexValue(b)));
            high = -1;
        }
    }
    // With an odd number of digits the last one is taken as the high half and 0 as the low: <417>
    // gives the bytes 0x41 and 0x70.
    if (high >= 0) token.value.push_back(static_cast<char>(high * 16));
}

void Lexer::literalString(Token& token) {
    token.kind = TokenKind::String;
    std::string& out = token.value;
    ++pos_;
    // Counts open parentheses, starting with the one just passed. Balanced inner ones stay in the
    // value: (a(b)c) gives a(b)c, and only the outer closing one returns.
    int depth = 1;
    while (true) {
        if (pos_ >= end_) fail("pdf/tokenizer/unterminated-string", "literal string was not closed", token.offset);
        std::uint8_t b = bytes_[pos_++];
        if (b == '(') {
            ++depth;
        } else if (b == ')') {
            if (--depth == 0) return;
        } else if (b == '\r') {
            // A bare CR or CR LF is one end of line.
            if (pos_ < end_ && bytes_[pos_] == '\n') ++pos_;
            out.push_back('\n');
            continue;
        } else if (b == '\\') {
            if (pos_ >= end_) fail("pdf/tokenizer/bad-string", "trailing backslash in literal string", pos_ - 1);
            std::uint8_t e = bytes_[pos_++];
            switch (e) {
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case '\n': break;  // line continuation
            case '\r':
                if (pos_ < end_ && bytes_[pos_] == '\n') ++pos_;
                break;
            default:
                if (e >= '0' && e <= '7') {
                    int value = e - '0';
                    // Takes at most two more octal digits: \1234 gives byte 83 and then the
                    // character 4. A value above a byte keeps its low eight bits, so \777, which
                    // is 511, gives 255.
                    for (int i = 0; i < 2 && pos_ < end_ && bytes_[pos_] >= '0' && bytes_[pos_] <= '7'; ++i) {
                        value = value * 8 + (bytes_[pos_++] - '0');
                    }
                    out.push_back(static_cast<char>(value & 0xFF));
                } else {
                    out.push_back(static_cast<char>(e));  // \( \) \\ and unknown escapes keep the byte
                }
            }
            continue;
        }
        out.push_back(static_cast<char>(b));
    }
}

// Stops at the first byte that does not fit and leaves it for the next token: 12-3 reads as 12 and
// then -3, and 1.2.3 as 1.2 and then .3.
void Lexer::number(Token& token) {
    std::size_t start = pos_;
    if (bytes_[pos_] == '+' || bytes_[pos_] == '-') ++pos_;
    bool point = false;
    std::size_t digits = 0;
    while (pos_ < end_) {
        std::uint8_t b = bytes_[pos_];
        if (isDigit(b)) {
            ++digits;
        } else if (b == '.' && !point) {
            point = true;
        } else {
            break;
        }
        ++pos_;
    }
    if (digits == 0) {
        bool onlySignOrPoint = pos_ - start == 1;
        fail("pdf/tokenizer/bad-number", onlySignOrPoint ? "empty number token" : "cannot parse number", start);
    }
    std::string_view text = asText(bytes_.subspan(start, pos_ - start));
    // std::from_chars accepts a minus sign but not a plus.
    if (text.front() == '+') text.remove_prefix(1);
    if (!point) {
        auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), token.integer);
        if (ec == std::errc()) {
            token.kind = TokenKind::Int;
            return;
        }
    }
    // A real, or an integer too long for 64 bits.
    std::string copy(text);
    // Puts a digit on both sides of the point before parsing: .5 becomes 0.5, -.5 becomes -0.5 and
    // 4. becomes 4.0.
    if (copy.starts_with('.') || copy.starts_with("-.")) copy.insert(copy.find('.'), "0");
    if (copy.ends_with('.')) copy.push_back('0');
    auto [ptr, ec] = std::from_chars(copy.data(), copy.data() + copy.size(), token.real);
    if (ec != std::errc() || !std::isfinite(token.real)) fail("pdf/tokenizer/bad-number", "cannot parse number", start);
    token.kind = TokenKind::Real;
}

}  // namespace qor::pdf
