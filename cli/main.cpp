/*
 * Parses the arguments, then runs the one mode they select and returns its exit status. Bad
 * arguments give status 2; failures that escape a mode give 1.
 */
#include <iostream>
#include <stdexcept>
#include <string>

#include "cli/args.h"
#include "cli/commands.h"
#include "cli/heap.h"
#include "cli/io.h"

int main(int argc, char** argv) {
    using namespace qor::cli;
    // Comes first, so that the settings cover the allocations that follow.
    prepareHeap();
    Arguments args;
    try {
        args = parseArguments(argc, argv);
    } catch (const std::invalid_argument& e) {
        reportError({}, e.what());
        std::cerr << "Try 'radoz --help' for more information.\n";
        return 2;
    }
    try {
        if (args.help) {
            writeStdout(kUsage);
            return 0;
        }
        if (args.version) {
            writeStdout(std::string("radoz ") + QOR_VERSION + "\n");
            return 0;
        }
        // Must precede the dispatch, as requests take the password from args.
        if (args.passwordFile) args.password = readPasswordFile(*args.passwordFile);
        if (args.html) return renderHtmlFiles(args);
        if (args.info) return printInfo(args);
        return args.fromIr ? writeFromIr(args) : convertFiles(args);
    } catch (const std::exception& e) {
        reportError({}, userMessage(e));
        return 1;
    }
}
