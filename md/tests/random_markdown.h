// Random syntax trees in the Markdown writer's vocabulary (headings,
// paragraphs, tight lists with task items, pipe tables, fenced code, quotes,
// breaks; text with the characters that could start markup), for round trip
// and differential tests.
#pragma once

#include <cstdint>
#include <random>

#include "md/node.h"

namespace qor::md::spectest {

NodePtr randomDocument(std::mt19937& random);

}  // namespace qor::md::spectest
