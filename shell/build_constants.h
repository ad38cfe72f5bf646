// The application's build-time constants.
#pragma once

#include <string_view>

namespace qor::shell {

struct BuildConstants {
    std::string_view productName;
    std::string_view programName;  // the executable, its .desktop file and its state folder
    std::string_view version;      // the application's version
    std::string_view shellVersion;
    std::string_view identifier;
    std::string_view windowLabel;
    std::string_view windowTitle;
    int initialWidth, initialHeight;  // inner size, logical pixels
    int minimumWidth, minimumHeight;
    std::string_view entryPage;
    std::string_view updateChannel;
};

inline constexpr BuildConstants kApp{
    .productName = "QOR Office to Markdown",
    .programName = "qor-revivi-ra-zo",
    .version = QOR_VERSION,
    .shellVersion = "0.1.0",
    .identifier = "com.brennik.officetomd",
    .windowLabel = "main",
    .windowTitle = "QOR Office to Markdown",
    .initialWidth = 1100,
    .initialHeight = 780,
    .minimumWidth = 480,
    .minimumHeight = 360,
    .entryPage = "/index.html",
    .updateChannel = "site",
};

// The page's origin: the embedded files answer under this custom scheme.
inline constexpr std::string_view kAppScheme = "qor";
inline constexpr std::string_view kAppOrigin = "qor://app";

// Prefix of every line the shell writes to its log (standard error).
inline constexpr std::string_view kLogPrefix = "qor-native-shell: ";

}  // namespace qor::shell
