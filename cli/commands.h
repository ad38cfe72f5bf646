// What `radoz` does: convert files, write Markdown from an IR, render
// Markdown files as HTML, or summarise inputs.
#pragma once

#include "cli/args.h"

namespace qor::cli {

// Each returns the exit status: 0 all converted, 1 some input failed.
int convertFiles(const Arguments& args);
int writeFromIr(const Arguments& args);
int renderHtmlFiles(const Arguments& args);
// --info: one JSON summary per input, without converting.
int printInfo(const Arguments& args);

}  // namespace qor::cli
