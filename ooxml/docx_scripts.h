// Superscript and subscript text in the characters Unicode gives them, so
// that "m" and a raised "2" read as "m²" where Markdown has no raised text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qor::ooxml::docx {

// `text` with every character in its superscript (or subscript) form, blanks
// and line feeds kept; none when a character has no such form or the text
// holds no character to raise or lower.
std::optional<std::string> scriptForm(std::string_view text, bool superscript);

}  // namespace qor::ooxml::docx
