// The window-state file: what reads back, what is ignored, and the round trip.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "shell/window_state.h"

namespace {

using namespace qor::shell;
namespace fs = std::filesystem;

TEST(WindowState, ReadsTheSavedPlacement) {
    EXPECT_EQ(parseWindowState("qor-window-state/1\n-8 -8 1936 1056 1\n"), (WindowState{-8, -8, 1936, 1056, true}));
    // The newline after the second line is optional.
    EXPECT_EQ(parseWindowState("qor-window-state/1\n10 20 1100 780 0"), (WindowState{10, 20, 1100, 780, false}));
    // The extremes of each field type are accepted, and so is a height of zero: parsing checks the
    // form, while the refusal of empty sizes belongs to `writeWindowState`.
    EXPECT_EQ(parseWindowState("qor-window-state/1\n-2147483648 2147483647 4294967295 0 0\n"),
              (WindowState{INT32_MIN, INT32_MAX, UINT32_MAX, 0, false}));
}

TEST(WindowState, IgnoresDamagedFiles) {
    for (const char* text : {
             "",
             "qor-window-state/2\n10 20 1100 780 0\n",   // wrong first line
             "qor-window-state/1\r\n10 20 1100 780 0\n",  // CRLF
             "qor-window-state/1\n10 20 1100 780\n",      // four fields
             "qor-window-state/1\n10 20 1100 780 0 1\n",  // six fields
             "qor-window-state/1\n10 20 wide 780 0\n",    // not a number
             "qor-window-state/1\n10 20 -1100 780 0\n",   // negative width
             "qor-window-state/1\n10  20 1100 780 0\n",   // two spaces
             "qor-window-state/1\n+10 20 1100 780 0\n",   // sign on a number
             "qor-window-state/1\n2147483648 20 1100 780 0\n",  // beyond 32 bits
             "qor-window-state/1\n10 20 1100 780 2\n",    // maximized not 0/1
             "qor-window-state/1\n10 20 1100 780 0\nmore\n",
             "qor-window-state/1",
         })
        EXPECT_FALSE(parseWindowState(text)) << text;
}

TEST(WindowState, WritesWholeFilesThatReadBack) {
    const fs::path dir = fs::temp_directory_path() / ("qor-state-" + std::to_string(::getpid()));
    const fs::path file = dir / "nested" / "window-state.txt";
    std::ofstream(fs::path(dir) / "placeholder") << "";
    // `ASSERT_EQ` stops the test here, because the later checks need the file. The `nested` folder
    // does not exist yet, so this also covers its creation.
    ASSERT_EQ(writeWindowState(file, {-8, -8, 1936, 1056, true}), "");
    // The first text has 37 bytes and this one 33; without truncation four old bytes would follow
    // the last newline and the file would no longer parse.
    ASSERT_EQ(writeWindowState(file, {5, 6, 700, 500, false}), "");  // truncates the longer text
    EXPECT_EQ(readWindowState(file), (WindowState{5, 6, 700, 500, false}));
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "qor-window-state/1\n5 6 700 500 0\n");
    // The skipped write still returns the empty success text, so only the read on the next line
    // shows that the earlier file was left alone.
    EXPECT_EQ(writeWindowState(file, {1, 1, 0, 500, false}), "");  // nothing written without a width
    EXPECT_EQ(readWindowState(file), (WindowState{5, 6, 700, 500, false}));
    // Folders cannot be created under `/proc`, whatever the user's rights, which makes this a
    // dependable way to get an error text.
    EXPECT_NE(writeWindowState("/proc/qor-no/window-state.txt", {1, 1, 10, 10, false}), "");
    fs::remove_all(dir);
}

TEST(WindowState, LivesInTheXdgStateFolder) {
    ::setenv("XDG_STATE_HOME", "/tmp/qor-xdg", 1);
    // Only the path is computed, so the folder need not exist.
    EXPECT_EQ(windowStatePath(), fs::path("/tmp/qor-xdg/qor-revivi-ra-zo/window-state.txt"));
    ::setenv("XDG_STATE_HOME", "relative", 1);  // not absolute: ignored, as the XDG rules say
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(windowStatePath(), fs::path("/home/someone/.local/state/qor-revivi-ra-zo/window-state.txt"));
}

}  // namespace
