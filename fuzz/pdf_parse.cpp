// The PDF tokenizer and object parser on arbitrary bytes. The first byte
// chooses between a run of direct objects, indirect objects with streams
// (with a /Length resolver that answers from the input), and a bare token
// stream with white space kept. Whatever parses must stay within the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "pdf/lexer.h"
#include "pdf/parser.h"
#include "pdf/pdf_errors.h"

namespace {

using namespace qor::pdf;

std::span<const std::uint8_t> gInput;

void check(const Object& object, std::size_t depth) {
    if (depth > parserLimits().maxDepth + 1) std::abort();
    if (object.isArray()) {
        for (const Object& item : object.asArray()) check(item, depth + 1);
    } else if (object.dictOf()) {
        for (const auto& entry : object.dictOf()->entries()) check(entry.second, depth + 1);
    }
    if (object.isStream()) {
        auto raw = object.asStream().raw;
        if (raw.data() < gInput.data() || raw.data() + raw.size() > gInput.data() + gInput.size()) std::abort();
    }
}

void run(std::uint8_t mode, std::span<const std::uint8_t> data) {
    Lexer lexer(data, {.keepWhitespace = (mode & 3) == 2});
    for (int count = 0; count < 1000; ++count) {
        std::size_t before = lexer.pos();
        if ((mode & 3) == 0) {
            if (!lexer.peek()) return;
            check(parseObject(lexer), 0);
        } else if ((mode & 3) == 1) {
            if (!lexer.peek()) return;
            check(parseIndirect(lexer, [](const Ref& ref) { return Object::integer(ref.num % 64); }).value, 0);
        } else {
            auto token = lexer.next();
            if (!token) return;
            if (token->end > data.size() || token->offset > token->end) std::abort();
        }
        if (lexer.pos() <= before) std::abort();  // every step consumes input
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    gInput = {data + 1, size - 1};
    try {
        run(data[0], gInput);
    } catch (const PdfError&) {
    }
    return 0;
}
