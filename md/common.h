// Text helpers shared by the parsers and renderers: HTML escaping, backslash
// and entity unescaping, URL normalisation and encoding, label normalisation.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qor::md {

// Appends `text` with "&", "<", ">" and '"' written as entities.
void appendEscapedHtml(std::string& out, std::string_view text);
std::string escapeHtml(std::string_view text);

// At text[pos] == '&': when a named or numeric character reference starts
// there, appends its characters and returns its length; otherwise returns 0.
std::size_t decodeEntityAt(std::string_view text, std::size_t pos, std::string& out);

// Resolves backslash escapes of ASCII punctuation and character references.
std::string unescapeString(std::string_view text);

// Destination normalisation of the parser: percent-encodes every character
// outside letters, digits and ";/?:@&=+$,-_.!~*'()#", keeps "%" escapes of
// two hex digits, writes other characters as UTF-8 bytes.
std::string normalizeURI(std::string_view url);

// URL encoding of the HTML renderer: like normalizeURI with the safe set
// "-._~:/?#[]@!$&'()*+,;=", then HTML-escaped.
std::string encodeUrl(std::string_view url);
void appendEncodedUrl(std::string& out, std::string_view url);

// A link or image destination as Markdown source that reads back as
// `destination`: bare with "(" and ")" escaped, or in angle brackets when it
// holds a blank, a control character or "<" (line ends become "%0A").
void appendLinkDestination(std::string& out, std::string_view destination);

// Reference label normalisation: trimmed, white space runs collapsed to one
// blank, Unicode case folded.
std::string normalizeLabel(std::string_view label);

}  // namespace qor::md
