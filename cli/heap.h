// Allocator settings for one run of the command.
#pragma once

namespace qor::cli {

// A conversion builds its trees in tens of MiB of fresh heap, and on Linux
// every 4 KiB page of it costs a page fault of its own, which is as much
// time as the conversion proper. This grows the heap in large steps and asks
// for transparent huge pages on the first step, so one fault maps 2 MiB.
// Peak memory grows by what the huge pages round up, a few MiB at most.
// Does nothing where the system offers no such settings.
void prepareHeap();

}  // namespace qor::cli
