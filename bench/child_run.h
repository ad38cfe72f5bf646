// Timing of commands in child processes of their own, so that each one's
// wall time, CPU time and peak memory are its own.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace qor::bench {

inline double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }
inline double mib(double bytes) { return bytes / 1048576.0; }

struct ChildRun {
    double wall = 0;  // seconds
    double cpu = 0;   // user and system seconds
    long peakKiB = 0;
};

// Runs `work` in a child process (which may replace itself with another
// program); returns its wall and CPU time and its peak memory.
template <class Work>
ChildRun inChild(Work work) {
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) _exit(work() ? 0 : 1);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench: a timed command failed\n");
        std::exit(1);
    }
    auto time = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return {seconds(std::chrono::steady_clock::now() - start), time(usage.ru_utime) + time(usage.ru_stime),
            usage.ru_maxrss};
}

// The fastest of `runs` runs, with the largest peak memory seen.
template <class Work>
ChildRun best(int runs, Work work) {
    ChildRun out{1e9, 1e9, 0};
    for (int i = 0; i < runs; ++i) {
        ChildRun run = inChild(work);
        out.wall = std::min(out.wall, run.wall);
        out.cpu = std::min(out.cpu, run.cpu);
        out.peakKiB = std::max(out.peakKiB, run.peakKiB);
    }
    return out;
}

}  // namespace qor::bench
