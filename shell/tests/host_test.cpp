// Launch files, address classification and the host description.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "shell/address.h"
#include "shell/host_info.h"
#include "shell/launch_files.h"

namespace {

using namespace qor::shell;
namespace fs = std::filesystem;

TEST(LaunchFiles, KeepsExistingFilesAsCanonicalPathsInOrder) {
    // The base folder is canonicalized before names are added, since the expected paths below are
    // compared as text with resolved ones; a symlinked temp folder would make them differ. The
    // process id keeps simultaneous runs apart.
    const fs::path dir = fs::canonical(fs::temp_directory_path()) / ("qor-launch-" + std::to_string(::getpid()));
    fs::create_directories(dir / "sub");
    std::ofstream(dir / "b.docx") << "b";
    std::ofstream(dir / "a.pdf") << "a";
    fs::create_symlink(dir / "a.pdf", dir / "link.pdf");
    // An absolute path despite its name, with a `sub/..` detour, so that it matches the plain
    // `b.docx` path only if the result is normalized.
    const std::string relative = (dir / "sub" / ".." / "b.docx").string();
    // Two of the six arguments survive: the folder, the missing file, the empty text and the flag
    // drop out, and the link comes back as its target `a.pdf`. `b.docx` stays ahead of `a.pdf`, so
    // sorting the result would fail here.
    EXPECT_EQ(launchFiles({relative, (dir / "sub").string(), (dir / "missing.odt").string(), (dir / "link.pdf").string(),
                           "", "--flag"}),
              (std::vector<std::string>{(dir / "b.docx").string(), (dir / "a.pdf").string()}));
    fs::remove_all(dir);
}

TEST(Address, ClassifiesNavigationTargets) {
    const struct {
        const char* uri;
        AddressOutcome outcome;
    } cases[] = {
        {"qor://app/index.html", AddressOutcome::App},
        {"qor://app", AddressOutcome::App},
        {"QOR://APP/help/en.html#top", AddressOutcome::App},
        {"qor://app.evil/x", AddressOutcome::Refused},
        {"qor://app@evil/x", AddressOutcome::Refused},
        {"about:blank", AddressOutcome::Stay},
        {"blob:qor://app/5e4c", AddressOutcome::Stay},
        {"data:text/plain,hi", AddressOutcome::Stay},
        {"https://brennik.com/", AddressOutcome::Outside},
        {"http://user@example.org:8080/a", AddressOutcome::Outside},
        {"https:///no-host", AddressOutcome::Refused},
        {"https:relative", AddressOutcome::Refused},
        {"mailto:someone@example.org", AddressOutcome::Outside},
        {"file:///etc/passwd", AddressOutcome::Refused},
        {"javascript:alert(1)", AddressOutcome::Refused},
        {"ftp://example.org/", AddressOutcome::Refused},
        {"/relative", AddressOutcome::Refused},
        {"", AddressOutcome::Refused},
    };
    for (const auto& c : cases) EXPECT_EQ(classifyAddress(c.uri), c.outcome) << c.uri;
}

TEST(HostInfo, DescribesThisProgram) {
    const HostInfo info = hostInfo();
    EXPECT_EQ(info.platform, "linux");
    EXPECT_EQ(info.version, QOR_VERSION);
    EXPECT_EQ(info.shell, "0.1.0");
    EXPECT_EQ(info.channel, "site");
    const std::string script = initializationScript(info);
    // `rfind` with position 0 can match only at the start, so this checks a prefix without
    // searching the whole script.
    EXPECT_EQ(script.rfind("Object.defineProperty(globalThis, '__qorNativeInfo'", 0), 0u);
    EXPECT_NE(script.find("platform: \"linux\""), std::string::npos);
    EXPECT_NE(script.find("launchQueue:native"), std::string::npos);  // the boot script follows
}

TEST(HostInfo, RefusesValuesOutsideTheirAlphabet) {
    EXPECT_TRUE(isValidHostValue("1.0.0-beta+2_x"));
    EXPECT_TRUE(isValidHostValue(std::string(64, 'a')));
    // 64 characters pass above and 65 fail here, which fixes the length limit. The last value is
    // one accented letter as two UTF-8 bytes, so letters outside ASCII are refused too.
    for (const std::string bad : {std::string(), std::string(65, 'a'), std::string("a b"), std::string("a\"b"),
                                  std::string("x');alert(1);//"), std::string("\xc3\xa9")})
        EXPECT_FALSE(isValidHostValue(bad)) << bad;
    HostInfo info = hostInfo();
    info.channel = "site\"";
    try {
        initializationScript(info);
        // Reached only if nothing was thrown. `FAIL` records the failure and returns from the
        // test.
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "qor-native-shell: unexpected host description value site\"");
    }
}

}  // namespace
