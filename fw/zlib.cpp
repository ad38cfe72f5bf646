// zlib framing (RFC 1950): a two-byte header, an optional dictionary
// identifier, raw DEFLATE data and the Adler-32 of the output, big-endian.
#include <algorithm>
#include <cstring>
#include <string>

#include "fw/deflate_internal.h"

namespace qor::fw {

namespace {

constexpr std::uint8_t kCmf = 0x78;  // method 8 (deflate), 32 KiB window

void putBE32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

std::uint32_t readBE32(const std::uint8_t* p) {
    // The casts keep a top byte of 0x80 or more from being shifted into the sign bit of an int.
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// Header plus, with a dictionary, the dictionary's Adler-32.
void writeHeader(std::vector<std::uint8_t>& out, const DeflateOptions& opts) {
    // Clamped so that the level class below is chosen from the range 0 to 9 whatever the caller
    // passes.
    const int level = std::clamp(opts.level, 0, 9);
    const unsigned flevel = level == 0 ? 0 : level <= 5 ? 1 : level <= 8 ? 2 : 3;
    // Header bytes read as a big-endian number must be a multiple of 31. Level 6 without a
    // dictionary gives 0x80; 0x7880 leaves remainder 3, so 28 is added and the byte becomes 0x9C.
    // The low five bits are still clear here and the addend is at most 31, so OR works as
    // addition.
    unsigned flg = (flevel << 6) | (opts.dictionary.empty() ? 0 : 0x20);
    // Gives 31 rather than 0 when the sum is already a multiple of 31.
    flg |= 31 - ((kCmf * 256 + flg) % 31);
    out.push_back(kCmf);
    out.push_back(static_cast<std::uint8_t>(flg));
    if (!opts.dictionary.empty()) putBE32(out, adler32(opts.dictionary));
}

[[noreturn]] void badFormat(const std::string& message) {
    throw CompressionError(CompressErrc::BadFormatZlib, message);
}

// Length of the header at the front of `data`, or a failure.
std::size_t readHeader(std::span<const std::uint8_t> data, bool haveDictionary) {
    // Sizes are tested before the bytes they guard are read. A set dictionary bit means four
    // identifier bytes follow, hence 6 instead of 2.
    if (data.size() < 2) badFormat("invalid zlib data: truncated header");
    const unsigned cmf = data[0], flg = data[1];
    const bool fdict = flg & 0x20;
    if (fdict && data.size() < 6) badFormat("invalid zlib data: truncated header");
    // Accepts only method 8, windows up to 32 KiB (high nibble at most 7) and a header number
    // divisible by 31.
    if ((cmf & 0x0F) != 8 || (cmf >> 4) > 7 || (cmf * 256 + flg) % 31 != 0) badFormat("invalid zlib data");
    // The stream and the caller must agree on whether there is a dictionary; either one alone is
    // an error.
    if (fdict && !haveDictionary) badFormat("invalid zlib data: need dictionary");
    if (!fdict && haveDictionary) badFormat("invalid zlib data: unexpected dictionary");
    return fdict ? 6 : 2;
}

const char* const kShortFrame = "zlib: unexpected EOF (frame shorter than a deflate stream and its trailer)";
const char* const kShortStream = "zlib: unexpected EOF (stream shorter than a deflate stream and its trailer)";
const char* const kBadCheck = "zlib: incorrect data check (Adler-32 mismatch)";

// The payload between header and trailer; the last four bytes are the
// trailer also when they are not verified.
std::span<const std::uint8_t> framePayload(std::span<const std::uint8_t> in, const UnzlibOptions& opts,
                                           std::size_t& header) {
    header = readHeader(in, !opts.dictionary.empty());
    // The smallest DEFLATE stream takes 2 bytes and the trailer 4, so a verified frame without a
    // dictionary needs at least 8.
    if (opts.verify && in.size() < header + 2 + 4) throw CompressionError(CompressErrc::Eof, kShortFrame);
    // Without verification a short frame gets this far. Five bytes with a 2-byte header give an
    // empty payload, where subtracting 4 would put the end before the start.
    const std::size_t end = in.size() >= header + 4 ? in.size() - 4 : header;
    return in.subspan(header, end - header);
}

// Needs at least four bytes of input. framePayload guarantees them when verify is set, the only
// case in which this is called.
void checkTrailer(std::span<const std::uint8_t> in, std::span<const std::uint8_t> out) {
    if (adler32(out) != readBE32(in.data() + in.size() - 4)) throw CompressionError(CompressErrc::Checksum, kBadCheck);
}

}  // namespace

std::vector<std::uint8_t> zlibSync(std::span<const std::uint8_t> in, const DeflateOptions& opts) {
    std::vector<std::uint8_t> out;
    writeHeader(out, opts);
    const auto body = deflateSync(in, opts);
    out.insert(out.end(), body.begin(), body.end());
    // The checksum is taken over the uncompressed input, not over the body.
    putBE32(out, adler32(in));
    return out;
}

std::vector<std::uint8_t> unzlibSync(std::span<const std::uint8_t> in, const UnzlibOptions& opts) {
    std::size_t header = 0;
    const auto payload = framePayload(in, opts, header);
    auto out = inflateSync(payload, opts);
    if (opts.verify) checkTrailer(in, out);
    return out;
}

std::size_t unzlibInto(std::span<const std::uint8_t> in, std::span<std::uint8_t> out, const UnzlibOptions& opts) {
    std::size_t header = 0;
    const auto payload = framePayload(in, opts, header);
    const std::size_t n = inflateInto(payload, out, opts);
    // `out` may be larger than the result, so only the n bytes produced are checked. They are
    // already in the caller's buffer if the check throws.
    if (opts.verify) checkTrailer(in, out.first(n));
    return n;
}

std::future<std::vector<std::uint8_t>> zlibAsync(std::span<const std::uint8_t> in, const DeflateOptions& opts) {
    // The lambda captures nothing and works on the data and options that deferred hands it.
    return deflate_detail::deferred(in, opts, [](std::span<const std::uint8_t> data, const DeflateOptions& o) {
        return zlibSync(data, o);
    });
}

std::future<std::vector<std::uint8_t>> unzlibAsync(std::span<const std::uint8_t> in, const UnzlibOptions& opts) {
    return deflate_detail::deferred(in, opts, [](std::span<const std::uint8_t> data, const UnzlibOptions& o) {
        return unzlibSync(data, o);
    });
}

// ------------------------------------------------------------------ ZlibStream

struct ZlibStream::State {
    // The header is written with the first output, possibly several pushes later, so the
    // dictionary is copied and the stored options are pointed at the copy. `this->` is needed
    // because the parameter hides the member.
    State(const DeflateOptions& options) : engine(options), options(options) {
        dictionary.assign(options.dictionary.begin(), options.dictionary.end());
        this->options.dictionary = dictionary;
    }
    deflate_detail::StreamDeflater engine;
    DeflateOptions options;
    std::vector<std::uint8_t> dictionary;
    Adler32 adler;
    std::vector<std::uint8_t> out;
    bool headerSent = false;
    bool finished = false;
};

ZlibStream::ZlibStream(const DeflateOptions& options, DataCallback cb)
    : ondata(std::move(cb)), state_(std::make_unique<State>(options)) {}
ZlibStream::~ZlibStream() = default;
// Moving passes on the pointer while State stays at its address. The moved-from stream has no
// State and must not be pushed to.
ZlibStream::ZlibStream(ZlibStream&&) noexcept = default;
ZlibStream& ZlibStream::operator=(ZlibStream&&) noexcept = default;

void ZlibStream::push(std::span<const std::uint8_t> chunk, bool final) {
    State& s = *state_;
    if (s.finished) throw CompressionError(CompressErrc::StreamEnd);
    // Set before any work, so a final push that throws cannot be repeated.
    if (final) s.finished = true;
    // Precedes the early return below: input that yields no output yet must still count in the
    // checksum.
    s.adler.append(chunk);
    std::vector<std::uint8_t> body;
    if (!s.engine.push(chunk, final, body)) return;
    // The buffer is reused, so the span given to the callback holds only until the next push that
    // produces output.
    s.out.clear();
    // The header travels in front of the first output instead of being sent alone.
    if (!s.headerSent) {
        writeHeader(s.out, s.options);
        s.headerSent = true;
    }
    s.out.insert(s.out.end(), body.begin(), body.end());
    if (final) putBE32(s.out, s.adler.get());
    if (ondata) ondata(s.out, final);
}

// ------------------------------------------------------------------ UnzlibStream

struct UnzlibStream::State {
    // The inflater is created only once the header has been read, so the options must refer to a
    // dictionary that State itself owns.
    State(const UnzlibOptions& opts) : options(opts) {
        dictionary.assign(opts.dictionary.begin(), opts.dictionary.end());
        options.dictionary = dictionary;
    }
    UnzlibOptions options;
    std::vector<std::uint8_t> dictionary;
    std::vector<std::uint8_t> header;  // input collected until the header can be read
    std::unique_ptr<deflate_detail::StreamInflater> inflater;
    Adler32 adler;
    // Trailing payload bytes, up to four, carried from one push to the next because they may turn
    // out to be the Adler-32.
    std::uint8_t held[4] = {};
    std::size_t heldCount = 0;
    std::size_t fed = 0;  // payload bytes passed to the inflater
    bool finished = false;
};

UnzlibStream::UnzlibStream(const UnzlibOptions& options, DataCallback cb)
    : ondata(std::move(cb)), state_(std::make_unique<State>(options)) {}
UnzlibStream::~UnzlibStream() = default;
UnzlibStream::UnzlibStream(UnzlibStream&&) noexcept = default;
UnzlibStream& UnzlibStream::operator=(UnzlibStream&&) noexcept = default;

void UnzlibStream::push(std::span<const std::uint8_t> chunk, bool final) {
    State& s = *state_;
    if (s.finished) throw CompressionError(CompressErrc::StreamEnd);
    if (final) s.finished = true;
    std::vector<std::uint8_t> collected;
    std::span<const std::uint8_t> data = chunk;
    if (!s.inflater) {
        // The header may be split over several pushes, so input is gathered until readHeader
        // accepts it. From then on the inflater exists and this branch is skipped.
        s.header.insert(s.header.end(), chunk.begin(), chunk.end());
        std::size_t length = 0;
        try {
            length = readHeader(s.header, !s.options.dictionary.empty());
        } catch (const CompressionError&) {
            if (final) throw;
            return;  // wait for more input
        }
        s.inflater = std::make_unique<deflate_detail::StreamInflater>(s.options);
        // Bytes behind the header are already payload. They are copied out before the header
        // buffer is cleared, and `data` then refers to the copy.
        collected.assign(s.header.begin() + static_cast<std::ptrdiff_t>(length), s.header.end());
        s.header.clear();
        s.header.shrink_to_fit();
        data = collected;
    }
    // Hold back the last four bytes seen: they may be the trailer.
    std::vector<std::uint8_t> joined(s.held, s.held + s.heldCount);
    // With nothing held, 10 payload bytes pass on 6 and keep 4; 3 more make 7, of which 3 pass and
    // 4 are kept. If fewer than four have been seen, all are kept and nothing passes.
    joined.insert(joined.end(), data.begin(), data.end());
    const std::size_t keep = std::min<std::size_t>(4, joined.size());
    const std::span<const std::uint8_t> pass(joined.data(), joined.size() - keep);
    if (keep) std::memcpy(s.held, joined.data() + pass.size(), keep);
    s.heldCount = keep;
    // Same 2-byte minimum as in framePayload, counted over all pushes and tested before the
    // inflater sees the final chunk.
    if (final && s.options.verify && s.fed + pass.size() < 2) throw CompressionError(CompressErrc::Eof, kShortStream);
    s.fed += pass.size();
    const auto produced = s.inflater->push(pass, final);
    if (s.options.verify) s.adler.append(produced);
    // Output is delivered before the trailer is compared, so the receiver may already have the
    // final chunk when the checksum error is thrown. The callback also runs when nothing was
    // produced.
    if (ondata) ondata(produced, final);
    s.inflater->slide();
    // Fewer than four held bytes means an incomplete trailer; testing that first keeps readBE32
    // from using a partly filled buffer.
    if (final && s.options.verify && (s.heldCount < 4 || readBE32(s.held) != s.adler.get()))
        throw CompressionError(CompressErrc::Checksum, kBadCheck);
}

// Ends the stream without a final chunk. The held bytes are released as payload, the inflater is
// not told that the data is complete, and no trailer is compared. Later calls to push or flush
// throw.
void UnzlibStream::flush() {
    State& s = *state_;
    if (s.finished) throw CompressionError(CompressErrc::StreamEnd);
    s.finished = true;
    // The header never became complete, so there is no payload to release and the callback is not
    // called.
    if (!s.inflater) return;
    const std::span<const std::uint8_t> pass(s.held, s.heldCount);
    s.fed += pass.size();
    const auto produced = s.inflater->push(pass, false);
    if (s.options.verify) s.adler.append(produced);
    if (ondata) ondata(produced, false);
    s.inflater->slide();
    s.heldCount = 0;
}

}  // namespace qor::fw
