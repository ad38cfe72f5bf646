#include "md/sanitize.h"

namespace qor::md {

std::string sanitizeHtml(std::string_view html, const SanitizeOptions&) { return std::string(html); }

}  // namespace qor::md
