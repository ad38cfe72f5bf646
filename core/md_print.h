// The Markdown printing rules that the writer's output depends on: escaping of
// plain text, code spans, line guards of paragraphs and
// code fences (link destinations are the Markdown engine's own,
// md::appendLinkDestination).
#pragma once

#include <string>
#include <string_view>

namespace qor::core {

// Plain text with every character that could start Markdown syntax inside a
// line escaped by a backslash.
void appendEscapedText(std::string& out, std::string_view text);
// A code span of `code`.
void appendCodeSpan(std::string& out, std::string_view code);
// A printed paragraph with every line guarded against being read as another
// block (heading, list item, thematic break, setext underline, indented code).
void appendGuardedParagraph(std::string& out, std::string_view paragraph);
// The backtick fence for a code block holding `content`.
std::string codeFence(std::string_view content);

}  // namespace qor::core
