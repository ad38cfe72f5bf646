/*
 * Splits CMap text into PostScript tokens and calls back at each operator with the operands
 * gathered since the previous one. Reader moves one position through the text, and each read
 * method leaves it just past its token. A bare word that is not a number counts as an operator,
 * whatever it says. Numbers and hex strings are passed on as text, for the callbacks to decode.
 * The operand list is cleared after each call, so a callback has to copy or move what it wants to
 * keep.
 */
#include "pdf/cmap_syntax.h"

#include <cctype>

#include "pdf/font_errors.h"
#include "pdf/postscript_chars.h"

namespace qor::pdf {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

class Reader {
public:
    Reader(std::string_view text, std::string_view prefix, const CMapOperator& onOperator)
        : text_(text), prefix_(prefix), onOperator_(onOperator) {}

    void run() {
        std::vector<CMapOperand> operands;
        std::vector<CMapOperand>* target = &operands;  // the open array, when inside brackets
        CMapOperand array{CMapOperand::Kind::Array, {}, {}};
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (isPostScriptSpace(c)) {
                ++pos_;
            } else if (c == '%') {
                while (pos_ < text_.size() && text_[pos_] != '\n' && text_[pos_] != '\r') ++pos_;
            } else if (c == '<' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '<') {
                // Checked before the single '<', which would otherwise start a hex string here.
                pos_ += 2;  // dictionaries only matter as operands of `def`, which the readers skip
            } else if (c == '>' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '>') {
                pos_ += 2;
            } else if (c == '<') {
                target->push_back({CMapOperand::Kind::Hex, readHex(), {}});
            } else if (c == '(') {
                target->push_back({CMapOperand::Kind::String, readLiteral(), {}});
            } else if (c == '/') {
                ++pos_;
                target->push_back({CMapOperand::Kind::Name, std::string(readRegular()), {}});
            } else if (c == '[') {
                ++pos_;
                target = &array.items;
            } else if (c == ']') {
                ++pos_;
                if (target == &array.items) {
                    operands.push_back(std::move(array));
                    // The moved-from array is reset so that the next one starts with no items.
                    array = {CMapOperand::Kind::Array, {}, {}};
                    target = &operands;
                }
            } else if (isPostScriptDelimiter(c)) {
                ++pos_;  // a stray '>', ')', '{' or '}' carries nothing the readers use
            } else {
                // Never empty here, since spaces and delimiters were handled above, so the loop
                // always moves on.
                std::string_view word = readRegular();
                if (isNumber(word)) {
                    target->push_back({CMapOperand::Kind::Number, std::string(word), {}});
                } else {
                    if (target == &array.items) {  // an operator closes an unterminated array
                        operands.push_back(std::move(array));
                        array = {CMapOperand::Kind::Array, {}, {}};
                        target = &operands;
                    }
                    // Operands after the last operator are never reported.
                    onOperator_(word, operands);
                    operands.clear();
                }
            }
        }
    }

private:
    static bool isNumber(std::string_view word) {
        // A minus counts as a sign only when something follows it. "-.5" is a number, while "-"
        // and "." alone are not, as they hold no digit.
        std::size_t i = word.size() > 1 && word[0] == '-' ? 1 : 0;
        bool digits = false, period = false;
        for (; i < word.size(); ++i) {
            if (std::isdigit(static_cast<unsigned char>(word[i]))) digits = true;
            else if (word[i] == '.' && !period) period = true;
            else return false;
        }
        return digits;
    }

    std::string_view readRegular() {
        std::size_t start = pos_;
        while (pos_ < text_.size() && !isPostScriptSpace(text_[pos_]) && !isPostScriptDelimiter(text_[pos_])) ++pos_;
        return text_.substr(start, pos_ - start);
    }

    std::string readHex() {
        ++pos_;
        std::string digits;
        while (pos_ < text_.size() && text_[pos_] != '>') {
            // Characters that are not hex digits, such as line breaks, are dropped: <00 41> gives
            // "0041". An odd count is passed on as it is.
            if (hexValue(text_[pos_]) >= 0) digits += text_[pos_];
            ++pos_;
        }
        if (pos_ >= text_.size()) {
            // The prefix chooses the error code: "cid" gives "fonts/cid-unterminated-hex".
            throw fonts::ParseError("unterminated hex string in CMap", "fonts/" + std::string(prefix_) + "-unterminated-hex",
                                    fw::Json::Object{{"offset", static_cast<std::int64_t>(pos_)}});
        }
        ++pos_;
        return digits;
    }

    // A literal string; its bytes are kept raw, since no reader uses them.
    std::string readLiteral() {
        std::size_t start = ++pos_;
        int depth = 1;
        while (pos_ < text_.size() && depth > 0) {
            char c = text_[pos_++];
            // Skips the escaped character, so that \) does not close the string. After a backslash
            // at the very end this puts pos_ beyond the text, which is why `end` is clamped below.
            if (c == '\\') ++pos_;
            else if (c == '(') ++depth;
            else if (c == ')') --depth;
        }
        std::size_t end = std::min(pos_, text_.size());
        // Inner parentheses are kept and the closing one is cut off: (a(b)c) gives a(b)c. An
        // unterminated string has no closing one to cut.
        return std::string(text_.substr(start, end - start - (depth == 0 ? 1 : 0)));
    }

    std::string_view text_;
    std::string_view prefix_;
    // A reference, good only while the caller's callback lives; Reader is a temporary within
    // readCMapOperators.
    const CMapOperator& onOperator_;
    std::size_t pos_ = 0;
};

}  // namespace

void readCMapOperators(std::string_view text, std::string_view prefix, const CMapOperator& onOperator) {
    Reader(text, prefix, onOperator).run();
}

// Expects hex digits only, as readHex delivers them: hexValue's -1 for another character would
// spoil the byte. An odd last digit is left out.
std::string hexBytes(std::string_view digits) {
    std::string bytes;
    bytes.reserve(digits.size() / 2);
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        bytes += static_cast<char>(hexValue(digits[i]) << 4 | hexValue(digits[i + 1]));
    }
    return bytes;
}

std::uint32_t bytesToCode(std::string_view bytes) {
    std::uint32_t code = 0;
    // The first byte ends up highest: 01 02 gives 0x0102. The cast keeps bytes from 0x80 up from
    // being sign-extended over the earlier ones. Beyond four bytes the first ones are shifted out,
    // so the caller has to check the length.
    for (char b : bytes) code = code << 8 | static_cast<unsigned char>(b);
    return code;
}

}  // namespace qor::pdf
