// Character classes of PostScript text, shared by the CMap readers and the
// Type 1 clear-text scan.
#pragma once

namespace qor::pdf {

inline bool isPostScriptSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0';
}

inline bool isPostScriptDelimiter(char c) {
    switch (c) {
        case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '/': case '%':
            return true;
        default:
            return false;
    }
}

}  // namespace qor::pdf
