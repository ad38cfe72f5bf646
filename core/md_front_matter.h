// The YAML front matter that opens every Markdown result: the source
// description, the block count, anchors, losses and assets.
#pragma once

#include <cstddef>
#include <string>

#include "core/md_writer.h"

namespace qor::core {

// `source` is the writer's source description record; `compact` writes each
// distinct loss once with its count instead of every loss.
std::string frontMatter(const Json& source, std::size_t blocks, const MarkdownResult& result, bool compact);

}  // namespace qor::core
