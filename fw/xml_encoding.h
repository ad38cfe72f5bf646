// The character encodings an XML document may arrive in. The parser works on
// UTF-8; documents in UTF-16 (found by their byte-order mark or their first
// bytes) or declared as ISO-8859-1 or windows-1252 are turned into UTF-8
// first, and ill-formed UTF-8 is mended.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qor::fw::xml {

// The document as UTF-8 when it is in another encoding, or nothing when its
// bytes can be parsed as they are (well-formed UTF-8, or ASCII declared as
// such). Ill-formed UTF-8 has each bad sequence replaced by U+FFFD. Throws
// XmlParseError "XML: unsupported encoding 'NAME'" for any other declared
// encoding and "XML: malformed UTF-16" for broken 16-bit text.
std::optional<std::string> transcodeToUtf8(std::string_view bytes);

// Whether a document that starts with `start` (its first bytes, a UTF-8
// byte-order mark removed) is read as UTF-8, as long as all its bytes are
// well-formed UTF-8: no UTF-16 and no declaration of another encoding. False
// when `start` cuts the declaration, which then cannot be told.
bool readsAsUtf8(std::string_view start);

}  // namespace qor::fw::xml
