// FlateDecode: zlib data through the project's own DEFLATE decoder.
#include "fw/compress_error.h"
#include "fw/deflate.h"
#include "pdf/filters.h"
#include "pdf/pdf_errors.h"

namespace qor::pdf {

namespace {

// The zlib header's length (2), or 0 when the data does not start with one
// (method 8, window code at most 7, check bits, no preset dictionary).
std::size_t zlibHeader(std::span<const std::uint8_t> data) {
    if (data.size() < 2) return 0;
    unsigned cmf = data[0], flg = data[1];
    bool valid = (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (cmf * 256 + flg) % 31 == 0 && !(flg & 0x20);
    return valid ? 2 : 0;
}

[[noreturn]] void inflateFailed(const fw::CompressionError& error) {
    if (error.errc() == fw::CompressErrc::MaxOut) {
        throw ParseError("inflated stream exceeds maxOutput", "pdf/flate/output-limit");
    }
    throw ParseError(std::string("inflate failed: ") + error.what(), "pdf/flate/inflate-failed", {},
                     std::current_exception());
}

// What a DEFLATE stream that ends early gives before its end.
std::vector<std::uint8_t> inflatePartial(std::span<const std::uint8_t> body, const fw::InflateOptions& options) {
    std::vector<std::uint8_t> out;
    fw::InflateStream stream(options, [&](std::span<const std::uint8_t> bytes, bool) {
        out.insert(out.end(), bytes.begin(), bytes.end());
    });
    stream.push(body, false);
    return out;
}

}  // namespace

Decoded flateDecode(std::span<const std::uint8_t> data, FilterParams params, const FilterOptions& options) {
    std::size_t header = zlibHeader(data);
    if (header == 0) {
        throw ParseError("inflate failed: invalid zlib data", "pdf/flate/inflate-failed");
    }
    // The decoder stops at the end of the final block, so the Adler-32
    // trailer is neither needed nor checked (many writers get it wrong).
    std::span<const std::uint8_t> body = data.subspan(header);
    fw::InflateOptions inflateOptions;
    if (options.maxOutput) inflateOptions.maxOutput = options.maxOutput;
    Decoded result;
    try {
        result.bytes = fw::inflateSync(body, inflateOptions);
    } catch (const fw::CompressionError& error) {
        if (error.errc() != fw::CompressErrc::Eof) inflateFailed(error);
        try {
            result.bytes = inflatePartial(body, inflateOptions);
        } catch (const fw::CompressionError& partialError) {
            inflateFailed(partialError);
        }
        if (result.bytes.empty()) inflateFailed(error);
        result.truncated = true;
    }
    if (intParam(params, "Predictor", 1) != 1) {
        result.bytes = unpredict(std::move(result.bytes), params, result.truncated);
    }
    return result;
}

}  // namespace qor::pdf
