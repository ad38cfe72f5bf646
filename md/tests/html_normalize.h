// Normalisation of HTML fragments before comparing them, in the manner of the
// CommonMark test harness: white space between and around block elements is
// ignored, runs of white space in text collapse to one blank (outside pre),
// attributes are sorted and self-closing slashes dropped.
#pragma once

#include <string>
#include <string_view>

namespace qor::md::spectest {

std::string normalizeHtml(std::string_view html);

}  // namespace qor::md::spectest
