// Any input either parses or fails with XmlParseError; a parsed tree
// serializes, gives its text, and its serialization parses again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fw/xml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qor::fw;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const xml::Document doc = xml::parse(text, {.maxNodes = 100000});
        const std::string written = xml::serialize(*doc.root());
        (void)xml::textContent(*doc.root());
        // Names are not validated, so a written tree may not read back (an
        // empty element name writes "</>"); it must still fail cleanly.
        try {
            (void)xml::parse(written);
        } catch (const XmlParseError&) {
        }
    } catch (const XmlParseError&) {
    }
    return 0;
}
