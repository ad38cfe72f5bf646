#include "md/md.h"

namespace qor::md {

std::string printMarkdown(const Node&) { return {}; }

}  // namespace qor::md
