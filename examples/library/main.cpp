// Converts one file with the C++ library and prints its Markdown.
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>

#include <qor/radoz.h>

int main(int argc, char** argv) {
    // Exit status 2 means wrong usage, 1 a failed conversion; running off the end of main gives 0.
    if (argc != 2) return 2;
    std::ifstream file(argv[1], std::ios::binary);
    qor::Request request;
    request.name = argv[1];
    request.bytes.assign(std::istreambuf_iterator<char>(file), {});
    try {
        qor::Result result = qor::toMd(request);
        std::cout << result.markdown;
        // Losses go to stderr, leaving only Markdown on stdout for redirection.
        for (const auto& loss : result.losses) std::cerr << loss.code << ": " << loss.detail << "\n";
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
