// The compression facilities as runtime modules: bitstream, huffman, lz77,
// deflate, crc32, adler32 and zlib, each version "1.0.0". Their instances
// offer the same operations as the free functions of fw/bitstream.h,
// fw/huffman.h, fw/lz77.h, fw/deflate.h and fw/checksum.h.
#pragma once

#include <memory>
#include <vector>

#include "fw/bitstream.h"
#include "fw/checksum.h"
#include "fw/deflate.h"
#include "fw/huffman.h"
#include "fw/lz77.h"
#include "fw/module_runtime.h"

namespace qor::fw {

// Stateless: every call works on the buffer passed in, so one instance can serve several
// dependents, as huffman and deflate do here.
class BitstreamModule : public Module {
public:
    const std::array<std::uint16_t, 32768>& rev() const noexcept { return bitstream::rev(); }
    std::size_t byteOffset(std::size_t bits) const noexcept { return bitstream::byteOffset(bits); }
    // `bitPos` counts bits, not bytes, from the start of the buffer, and the span is borrowed for
    // the call.
    std::uint32_t readBits(std::span<const std::uint8_t> buf, std::size_t bitPos, std::uint32_t mask) const noexcept {
        return bitstream::readBits(buf, bitPos, mask);
    }
    std::uint32_t readBits16(std::span<const std::uint8_t> buf, std::size_t bitPos) const noexcept {
        return bitstream::readBits16(buf, bitPos);
    }
    void writeBits(std::span<std::uint8_t> buf, std::size_t bitPos, std::uint32_t value) const noexcept {
        bitstream::writeBits(buf, bitPos, value);
    }
    void writeBits16(std::span<std::uint8_t> buf, std::size_t bitPos, std::uint32_t value) const noexcept {
        bitstream::writeBits16(buf, bitPos, value);
    }
    // Returns a vector of its own, so the result does not depend on `buf` staying alive. A bound
    // left out is passed on as nullopt.
    std::vector<std::uint8_t> slice(std::span<const std::uint8_t> buf, std::optional<std::int64_t> start = std::nullopt,
                                    std::optional<std::int64_t> end = std::nullopt) const {
        return bitstream::slice(buf, start, end);
    }
};

// Built by its factory from the bitstream instance, dependency 0.
class HuffmanModule : public Module {
public:
    explicit HuffmanModule(std::shared_ptr<BitstreamModule> bits) : bitstream_(std::move(bits)) {}
    huffman::Tree buildTree(std::span<const std::uint32_t> freqs, int maxBits) const {
        return huffman::buildTree(freqs, maxBits);
    }
    // With `decode` false the result holds one code per symbol, indexed by symbol, which is the
    // form the DEFLATE writer sends.
    std::vector<std::uint16_t> buildMap(std::span<const std::uint8_t> lengths, int maxBits, bool decode) const {
        return huffman::buildMap(lengths, maxBits, decode);
    }
    huffman::Kraft kraft(std::span<const std::uint8_t> lengths) const { return huffman::kraft(lengths); }

private:
    // Shared ownership keeps the bitstream instance alive at least as long as this one.
    std::shared_ptr<BitstreamModule> bitstream_;
};

class Lz77Module : public Module {
public:
    // Value-initialised, like the `{}` that the methods below take for omitted options. Being a
    // const member, it rules out assigning one Lz77Module to another.
    const lz77::Options DEFAULT{};
    lz77::Options normalize(const lz77::Options& o) const { return lz77::normalize(o); }
    // The caller owns the scanner; the module keeps no reference to it.
    std::unique_ptr<lz77::Scanner> createScanner(std::span<const std::uint8_t> data, const lz77::Options& o = {}) const {
        return lz77::createScanner(data, o);
    }
    lz77::Tokens encodeTokens(std::span<const std::uint8_t> data, const lz77::Options& o = {},
                              std::vector<std::int32_t>* tokens = nullptr) const {
        return lz77::encodeTokens(data, o, tokens);
    }
    // The options have no default here because the required callbacks follow them.
    void encode(std::span<const std::uint8_t> data, const lz77::Options& o, const lz77::Callbacks& cb) const {
        lz77::encode(data, o, cb);
    }
    std::optional<lz77::Match> findMatch(std::span<const std::uint8_t> data, std::size_t position,
                                         std::span<const std::int32_t> head, std::span<const std::int32_t> prev,
                                         const lz77::Options& o = {}) const {
        return lz77::findMatch(data, position, head, prev, o);
    }
    // The destination comes first, the reverse of DeflateModule::inflateInto, which takes its
    // input first.
    std::size_t decodeStream(std::span<std::uint8_t> out, std::span<const lz77::Record> tokens) const {
        return lz77::decodeStream(out, tokens);
    }
};

// Whole-buffer, future and streaming forms of DEFLATE side by side; the module itself keeps no
// data between calls.
class DeflateModule : public Module {
public:
    // The parameters follow the dependency order of the deflate definition: bitstream, huffman,
    // lz77.
    DeflateModule(std::shared_ptr<BitstreamModule> bits, std::shared_ptr<HuffmanModule> huff,
                  std::shared_ptr<Lz77Module> lz)
        : bitstream_(std::move(bits)), huffman_(std::move(huff)), lz77_(std::move(lz)) {}
    std::vector<std::uint8_t> deflateSync(std::span<const std::uint8_t> in, const DeflateOptions& o = {}) const {
        // The `fw::` is needed: inside the class the bare name finds this method, which would then
        // call itself without end.
        return fw::deflateSync(in, o);
    }
    std::vector<std::uint8_t> inflateSync(std::span<const std::uint8_t> in, const InflateOptions& o = {}) const {
        return fw::inflateSync(in, o);
    }
    // Writes into the caller's span instead of allocating a result, and returns a size rather than
    // a vector.
    std::size_t inflateInto(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                            const InflateOptions& o = {}) const {
        return fw::inflateInto(in, out, o);
    }
    std::future<std::vector<std::uint8_t>> deflate(std::span<const std::uint8_t> in, const DeflateOptions& o = {}) const {
        return fw::deflateAsync(in, o);
    }
    std::future<std::vector<std::uint8_t>> inflate(std::span<const std::uint8_t> in, const InflateOptions& o = {}) const {
        return fw::inflateAsync(in, o);
    }
    // The callback is moved into the returned stream. An empty one is accepted here and fails
    // later, when push or flush throws NoHandler.
    DeflateStream deflateStream(const DeflateOptions& o, DataCallback ondata) const { return DeflateStream(o, std::move(ondata)); }
    InflateStream inflateStream(const InflateOptions& o, DataCallback ondata) const { return InflateStream(o, std::move(ondata)); }

private:
    // Held so that the three dependencies live at least as long as this instance.
    std::shared_ptr<BitstreamModule> bitstream_;
    std::shared_ptr<HuffmanModule> huffman_;
    std::shared_ptr<Lz77Module> lz77_;
};

// An instance makes accumulators: `create().append(bytes).get()`.
class Crc32Module : public Module {
public:
    // Each call returns a fresh accumulator by value, so running checksums never share state
    // through the module.
    Crc32 create() const { return Crc32(); }
    std::uint32_t compute(std::span<const std::uint8_t> data, std::uint32_t crc = 0) const { return crc32(data, crc); }
};

// Same shape as Crc32Module, but the starting value differs: an Adler-32 begins at 1, not 0.
class Adler32Module : public Module {
public:
    Adler32 create() const { return Adler32(); }
    // The default 1 means a = 1 and b = 0, so empty input gives 1. For the single byte 0x61 both
    // sums become 98 and the result is 0x00620062.
    std::uint32_t compute(std::span<const std::uint8_t> data, std::uint32_t adler = 1) const {
        return adler32(data, adler);
    }
};

// The zlib-framed counterpart of DeflateModule, with the same three styles of call and
// UnzlibOptions on the reading side.
class ZlibModule : public Module {
public:
    ZlibModule(std::shared_ptr<DeflateModule> deflate, std::shared_ptr<Adler32Module> adler)
        : deflate_(std::move(deflate)), adler_(std::move(adler)) {}
    std::vector<std::uint8_t> zlibSync(std::span<const std::uint8_t> in, const DeflateOptions& o = {}) const {
        // Qualified for the same reason as in DeflateModule: the method hides the free function of
        // that name.
        return fw::zlibSync(in, o);
    }
    std::vector<std::uint8_t> unzlibSync(std::span<const std::uint8_t> in, const UnzlibOptions& o = {}) const {
        return fw::unzlibSync(in, o);
    }
    std::size_t unzlibInto(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                           const UnzlibOptions& o = {}) const {
        return fw::unzlibInto(in, out, o);
    }
    std::future<std::vector<std::uint8_t>> zlib(std::span<const std::uint8_t> in, const DeflateOptions& o = {}) const {
        return fw::zlibAsync(in, o);
    }
    std::future<std::vector<std::uint8_t>> unzlib(std::span<const std::uint8_t> in, const UnzlibOptions& o = {}) const {
        return fw::unzlibAsync(in, o);
    }
    // The stream is returned by value and takes over the callback; nothing of it stays in the
    // module.
    ZlibStream zlibStream(const DeflateOptions& o, DataCallback ondata) const { return ZlibStream(o, std::move(ondata)); }
    UnzlibStream unzlibStream(const UnzlibOptions& o, DataCallback ondata) const {
        return UnzlibStream(o, std::move(ondata));
    }

private:
    // Shared with the runtime's other users of these instances; holding them here keeps both alive
    // for this module's lifetime.
    std::shared_ptr<DeflateModule> deflate_;
    std::shared_ptr<Adler32Module> adler_;
};

// The seven definitions, dependencies before dependents.
std::vector<DefinitionPtr> compressionModules();

}  // namespace qor::fw
