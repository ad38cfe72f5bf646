// The converter page's files, stored Brotli-compressed in the program and
// answered decompressed, with the headers every response carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qor::shell {

struct EmbeddedFile {
    std::string_view path;  // "/index.html"
    std::span<const std::uint8_t> compressed;
    std::size_t size;  // decompressed
};

// Every file of the assembled page, sorted by path (generated at build time).
std::span<const EmbeddedFile> embeddedFiles() noexcept;

// The decompressed bytes of the file at a request path ("/" is the entry
// page; a query or fragment is ignored); nothing for an unknown path.
std::optional<std::vector<std::uint8_t>> readEmbeddedFile(std::string_view requestPath);

// The content type of a path, by its extension.
std::string_view mimeTypeOf(std::string_view path) noexcept;

inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; img-src 'self' blob: data:; "
    "font-src 'self'; connect-src 'self'; worker-src 'self'; manifest-src 'self'; object-src 'none'; "
    "frame-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
inline constexpr std::string_view kPermissionsPolicy =
    "camera=(), microphone=(), geolocation=(), payment=(), usb=(), serial=(), hid=(), bluetooth=(), midi=(), "
    "display-capture=()";

}  // namespace qor::shell
