#include <iostream>
#include <stdexcept>

#include "cli/args.h"
#include "cli/commands.h"
#include "cli/heap.h"
#include "cli/io.h"

int main(int argc, char** argv) {
    using namespace qor::cli;
    prepareHeap();
    Arguments args;
    try {
        args = parseArguments(argc, argv);
    } catch (const std::invalid_argument& e) {
        reportError({}, e.what());
        std::cerr << "Try 'radoz --help' for more information.\n";
        return 2;
    }
    if (args.help) {
        std::cout << kUsage;
        return 0;
    }
    if (args.version) {
        std::cout << "radoz " << QOR_VERSION << "\n";
        return 0;
    }
    try {
        if (args.html) return renderHtmlFiles(args);
        return args.fromIr ? writeFromIr(args) : convertFiles(args);
    } catch (const std::exception& e) {
        reportError({}, e.what());
        return 1;
    }
}
