/*
 * Reads inputs, writes results and words error messages through POSIX calls. openInput is the
 * common start of readFile and openFileSource: it opens the path once and takes the status from
 * the open descriptor, so the checks and the later reads concern the same file. FileDescriptor
 * owns descriptors, so an exception on the way does not leak them. writeAll carries standard
 * output, standard error and file contents alike. Failures travel as exceptions, which userMessage
 * and reportError turn into a line for the user.
 */
#include "cli/io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>
#include <utility>

#include "fw/error.h"

namespace qor::cli {

namespace {

// Call it straight after the failed system call, before anything else can change errno.
std::runtime_error systemError(const std::string& what) { return std::runtime_error(what + ": " + std::strerror(errno)); }

// Writes all of `text` to `fd`, retrying short writes and interruptions.
bool writeAll(int fd, std::string_view text) {
    // On false, errno still holds the reason for the failed write.
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // If the system takes 4 of 10 bytes, the next round offers the remaining 6.
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Sole owner of a descriptor; -1 means that it holds none. It cannot be copied, as two owners
// would close the same number twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Gives up ownership without closing, for a caller that needs the result of close or passes
    // the descriptor on.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// "xlsx: workbook ..." and "$.children[0]: bad-prop: ..." do; "the password
// opens ..." does not.
bool namesFacility(std::string_view message) {
    const auto colon = message.find(": ");
    // The text before the first ": " must be one non-empty word. "cannot read file: REASON" fails
    // because "cannot read file" has spaces.
    return colon != std::string_view::npos && colon > 0 && message.substr(0, colon).find(' ') == std::string_view::npos;
}

std::string tooLargeMessage(std::uint64_t maxBytes) {
    return "input larger than " + std::to_string(maxBytes) + " bytes (--max-input)";
}

// An input file opened for reading, with its status.
struct OpenedInput {
    FileDescriptor file;
    struct stat info {};
};

OpenedInput openInput(const std::string& path) {
    OpenedInput input{FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC))};
    if (input.file.get() < 0) throw systemError("cannot read file");
    if (::fstat(input.file.get(), &input.info) != 0) throw systemError("cannot read file");
    // Opening a directory read-only succeeds, so it has to be refused here.
    if (S_ISDIR(input.info.st_mode)) throw std::runtime_error("cannot read file: Is a directory");
    return input;
}

// A regular file read where asked with pread.
class FileSource : public fw::ByteSource {
public:
    FileSource(FileDescriptor&& file, std::uint64_t size) : file_(std::move(file)), size_(size) {}

    std::uint64_t size() const override { return size_; }

    // Returns fewer bytes than asked when the file ends early; callers must compare the size.
    std::vector<std::uint8_t> read(std::uint64_t offset, std::size_t length) override {
        std::vector<std::uint8_t> bytes(length);
        std::size_t done = 0;
        while (done < length) {
            // pread takes its own offset and leaves the file position alone. Asked for 100 bytes
            // at 50 and given 60, the next round asks for 40 at 110.
            const ssize_t got = ::pread(file_.get(), bytes.data() + done, length - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) throw systemError("cannot read file");
            if (got == 0) break;  // the file shrank: the reader sees the short read
            done += static_cast<std::size_t>(got);
        }
        bytes.resize(done);
        return bytes;
    }

private:
    FileDescriptor file_;
    std::uint64_t size_;
};

// Bytes already read whole (a pipe has no size to read by).
class MemorySource : public fw::ByteSource {
public:
    explicit MemorySource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::vector<std::uint8_t> read(std::uint64_t offset, std::size_t length) override {
        auto start = bytes_.begin() + static_cast<std::ptrdiff_t>(offset);
        return {start, start + static_cast<std::ptrdiff_t>(length)};
    }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace

std::shared_ptr<fw::ByteSource> openFileSource(const std::string& path, std::uint64_t maxBytes) {
    OpenedInput input = openInput(path);
    if (!S_ISREG(input.info.st_mode)) return std::make_shared<MemorySource>(readFile(path, maxBytes));
    const auto size = static_cast<std::uint64_t>(input.info.st_size);
    // The size is known up front, so an oversized file is refused before a byte is read. A file of
    // exactly maxBytes passes.
    if (size > maxBytes) throw std::runtime_error(tooLargeMessage(maxBytes));
    // The source takes over the descriptor, which would otherwise close when this function
    // returns.
    return std::make_shared<FileSource>(std::move(input.file), size);
}

std::vector<std::uint8_t> readFile(const std::string& path, std::uint64_t maxBytes) {
    OpenedInput input = openInput(path);
    FileDescriptor& file = input.file;
    const struct stat& info = input.info;
    const std::string tooLarge = tooLargeMessage(maxBytes);
    // A pipe or a character device such as /dev/stdin has no size: read to the
    // end, counting.
    std::vector<std::uint8_t> bytes;
    if (S_ISREG(info.st_mode)) {
        // A quick refusal by the reported size; the count in the loop below still applies, since a
        // file may grow while it is read.
        if (static_cast<std::uint64_t>(info.st_size) > maxBytes) throw std::runtime_error(tooLarge);
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    }
    std::uint8_t chunk[1 << 16];
    while (true) {
        const ssize_t got = ::read(file.get(), chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw systemError("cannot read file");
        }
        if (got == 0) return bytes;
        // Checked before the chunk is kept: with a limit of 100000, a first chunk of 65536 bytes
        // fits and a second of the same size makes 131072 and fails.
        if (bytes.size() + static_cast<std::uint64_t>(got) > maxBytes) throw std::runtime_error(tooLarge);
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
}

std::string readPasswordFile(const std::string& path) {
    // Far above any password a PDF handler uses (127 bytes at most).
    constexpr std::size_t kMaxPasswordLine = 65536;
    if (std::filesystem::is_directory(path)) throw std::runtime_error("cannot read password file: Is a directory");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw systemError("cannot read password file");
    std::string line;
    // Stops at the line end, the end of the file, or one byte past the limit. That extra byte lets
    // the check below tell a line that is too long from one that just fits.
    for (char c; line.size() <= kMaxPasswordLine && in.get(c) && c != '\n';) line += c;
    if (in.bad()) throw std::runtime_error("cannot read password file: read error");
    if (line.size() > kMaxPasswordLine)
        throw std::runtime_error("password file: first line longer than " + std::to_string(kMaxPasswordLine) + " bytes");
    if (line.ends_with('\r')) line.pop_back();
    return line;
}

void writeFile(const std::string& path, std::string_view content) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    // The temporary file must lie in the target's own folder, because rename does not work across
    // file systems.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::error_code ec;
    // The error is not checked here: if the folder is still missing, mkstemp fails and gives the
    // reason.
    fs::create_directories(folder, ec);
    // For out/a.md this is out/.a.md.XXXXXX; mkstemp replaces the X's in place, so the string then
    // holds the real name.
    std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    FileDescriptor file(::mkstemp(temporary.data()));
    if (file.get() < 0) throw systemError("cannot write " + path);
    // mkstemp makes the file private; give it what a plain create would. The
    // mask is read once: reading it means setting it, which workers must not race.
    static const mode_t mask = [] {
        const mode_t current = ::umask(0);
        ::umask(current);
        return current;
    }();
    ::fchmod(file.get(), 0666 & ~mask);
    const bool written = writeAll(file.get(), content);
    // Saved now, because close may overwrite errno.
    const int writeErrno = errno;
    // Closed by hand rather than by the destructor, since some write errors show only at close.
    const bool closed = ::close(file.release()) == 0;
    // rename runs only when writing and closing both succeeded, so a partial file never replaces
    // the target.
    if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
        // Taken before unlink can change errno. If the write succeeded, errno comes from close or
        // rename.
        const int failure = written ? errno : writeErrno;
        ::unlink(temporary.c_str());
        errno = failure;
        throw systemError("cannot write " + path);
    }
}

void writeStdout(std::string_view text) {
    if (!writeAll(STDOUT_FILENO, text)) throw systemError("cannot write standard output");
}

std::string_view bareMessage(std::string_view message) {
    constexpr std::string_view prefix = "radoz: ";
    // Library messages may already start with the prefix, and reportError would print it twice.
    // The result views the caller's text and must not outlive it.
    if (message.starts_with(prefix)) message.remove_prefix(prefix.size());
    return message;
}

std::string userMessage(const std::exception& error) {
    if (dynamic_cast<const std::bad_alloc*>(&error)) return "not enough memory for this input";
    if (dynamic_cast<const std::length_error*>(&error)) return "input too large to hold in memory";
    // Messages that do not begin with their facility's name ("xlsx: ...")
    // get the error's code in front, so that the user can tell where the
    // failure comes from: "pdf/document/bad-password: the password ...".
    const auto* coded = dynamic_cast<const fw::Error*>(&error);
    // "radoz: unsupported format" names its facility and stays as it is.
    if (coded && !coded->code().empty() && !namesFacility(error.what())) return coded->code() + ": " + error.what();
    return error.what();
}

void reportError(std::string_view name, std::string_view message) {
    std::string line = "radoz: ";
    if (!name.empty()) line += std::string(name) + ": ";
    line += std::string(bareMessage(message)) + "\n";
    // The result is ignored: if standard error fails, there is nowhere left to report it.
    writeAll(STDERR_FILENO, line);
}

}  // namespace qor::cli
