/*
 * Converts a window placement to its two-line text and back, and locates, reads and writes the
 * file that holds it. Reading passes the bytes through the parser, which splits the second line at
 * spaces and converts each field; a missing, oversized or malformed file gives the same empty
 * result, so callers cannot tell these apart. Writing formats the state into text the parser
 * accepts. Reader and writer take the path from the caller and keep nothing between calls.
 */
#include "shell/window_state.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "shell/build_constants.h"

namespace qor::shell {

namespace {

constexpr std::string_view kHeader = "qor-window-state/1";
constexpr std::size_t kMaxFileSize = 4096;  // a damaged or foreign file is not read whole

// A whole decimal field: optional "-" only where signed, digits, nothing else.
template <class T>
std::optional<T> parseField(std::string_view field) {
    // The empty check must come first, since `front()` on an empty view is undefined.
    if (field.empty() || field.front() == '+') return std::nullopt;
    T value{};
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    // `from_chars` succeeds on a leading number and stops at the first other character, so "12x"
    // is caught only by the `end` comparison. Values too large for `T` are reported through `ec`.
    if (ec != std::errc{} || end != field.data() + field.size()) return std::nullopt;
    return value;
}

std::vector<std::string_view> splitSpaces(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t space = line.find(' ', start);
        // For the last field `space` is `npos`; the huge length is cut to the end of the line by
        // `substr`. Two spaces in a row yield an empty field: "10  20" gives "10", "" and "20".
        fields.push_back(line.substr(start, space - start));
        if (space == std::string_view::npos) return fields;
        start = space + 1;
    }
}

}  // namespace

std::optional<WindowState> parseWindowState(std::string_view text) {
    const std::size_t firstEnd = text.find('\n');
    if (firstEnd == std::string_view::npos || text.substr(0, firstEnd) != kHeader) return std::nullopt;
    std::string_view second = text.substr(firstEnd + 1);
    const std::size_t secondEnd = second.find('\n');
    if (secondEnd != std::string_view::npos) {
        if (secondEnd + 1 != second.size()) return std::nullopt;  // nothing may follow the two lines
        second = second.substr(0, secondEnd);
    }
    const auto fields = splitSpaces(second);
    // Must precede the indexing below, as the splitter returns however many fields it finds, and
    // one empty field for an empty line.
    if (fields.size() != 5) return std::nullopt;
    const auto left = parseField<std::int32_t>(fields[0]), top = parseField<std::int32_t>(fields[1]);
    const auto width = fields[2].starts_with('-') ? std::nullopt : parseField<std::uint32_t>(fields[2]);
    const auto height = fields[3].starts_with('-') ? std::nullopt : parseField<std::uint32_t>(fields[3]);
    // The flag is compared as text, so "01" is refused although it is a number.
    if (!left || !top || !width || !height || (fields[4] != "0" && fields[4] != "1")) return std::nullopt;
    return WindowState{*left, *top, *width, *height, fields[4] == "1"};
}

std::string formatWindowState(const WindowState& s) {
    return std::string(kHeader) + "\n" + std::to_string(s.left) + " " + std::to_string(s.top) + " " +
           std::to_string(s.width) + " " + std::to_string(s.height) + " " + (s.maximized ? "1" : "0") + "\n";
}

std::filesystem::path windowStatePath() {
    std::filesystem::path base;
    // An unset, empty or relative value falls through to `HOME`; an empty one has the terminating
    // zero as its first character.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/') {
        base = state;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::filesystem::path(home) / ".local" / "state";
    } else {
        base = std::filesystem::temp_directory_path();
    }
    return base / std::string(kApp.programName) / "window-state.txt";
}

std::optional<WindowState> readWindowState(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // One byte above the limit is requested to detect oversized files without measuring them: 4096
    // bytes are still accepted, while 4097 or more fill the buffer and are refused below.
    std::string text(kMaxFileSize + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets the stream's fail state, which is the normal case here,
    // so `gcount` and not the stream decides what was read.
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxFileSize) return std::nullopt;
    return parseWindowState(text);
}

std::string writeWindowState(const std::filesystem::path& path, const WindowState& state) {
    if (state.width == 0 || state.height == 0) return {};
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return ec.message();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string text = formatWindowState(state);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    // Checked after `close`, because buffered bytes may reach the disk only then; the same test
    // also covers a failed open or write.
    if (!out) return std::strerror(errno ? errno : EIO);
    return {};
}

}  // namespace qor::shell
