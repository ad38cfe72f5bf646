// The window's placement between runs: "window-state.txt" in the per-user
// state folder, two ASCII lines:
//   qor-window-state/1
//   LEFT TOP WIDTH HEIGHT MAXIMIZED
// left and top signed 32-bit, width and height unsigned 32-bit, maximized
// "1" or "0". Anything else reads as no saved state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qor::shell {

struct WindowState {
    std::int32_t left = 0, top = 0;
    std::uint32_t width = 0, height = 0;  // the normal (not maximized) rectangle
    bool maximized = false;

    bool operator==(const WindowState&) const = default;
};

std::optional<WindowState> parseWindowState(std::string_view text);
std::string formatWindowState(const WindowState& state);

// $XDG_STATE_HOME/qor-revivi-ra-zo/window-state.txt, or ~/.local/state/...
std::filesystem::path windowStatePath();

std::optional<WindowState> readWindowState(const std::filesystem::path& path);
// Writes the file whole, creating its folder; returns an error text, empty
// on success. A state without a positive width and height is not written.
std::string writeWindowState(const std::filesystem::path& path, const WindowState& state);

}  // namespace qor::shell
