// Fuzz target of the Markdown engine: parse and render HTML, with and without
// safe mode, and print the tree back as Markdown and parse that again. The
// first byte chooses the options, so one target covers every path.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "md/errors.h"
#include "md/md.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t flags = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    qor::md::MdOptions options;
    options.html.safe = flags & 1;
    options.html.disallowedRawHtml = flags & 2;
    options.inlines.smart = flags & 4;
    options.inlines.smartDashes = flags & 8;
    options.inlines.extendedAutolinks = !(flags & 16);
    options.sanitize = flags & 32;
    if (flags & 64) options.maxDepth = 8;
    const auto md = qor::md::createMd(options);
    if (flags & 128) md->use(qor::md::frontMatterExtension());
    try {
        const auto document = md->parse(text);
        const std::string html = md->render(document.get());
        const std::string markdown = md->renderMarkdown(*document);
        md->renderHtml(markdown);
    } catch (const qor::md::MdError& e) {
        // a limit was reached: the one expected failure on hostile input
        if (e.code() != "md/limit-exceeded") __builtin_trap();
    }
    return 0;
}
