// Child programs on Linux and macOS: posix_spawnp with an argument vector,
// standard input from /dev/null, both outputs read through pipes with poll()
// until the child ends or the time-out passes.
#include "platform/process_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <thread>

// Passed to posix_spawnp so that the child starts with this process's current environment.
extern char** environ;

namespace quellmar::platform {
namespace {

using SteadyClock = std::chrono::steady_clock;

// How often a child that still holds its pipes open is checked for its end;
// a short step only costs a few wake-ups.
constexpr int CHECK_STEP_MS = 50;

// Every failure in this file becomes std::system_error in the generic category, so callers catch
// one type whatever call failed.
[[noreturn]] void throw_errno(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

// Owns both ends of one pipe. An end reads -1 once it is closed or handed out, so the destructor
// closes only the ends it still holds.
class Pipe {
public:
    Pipe() {
        // Close-on-exec keeps the pipes out of children that other threads start.
#ifdef __linux__
        if (::pipe2(fds_, O_CLOEXEC) != 0) throw_errno(errno, "pipe2");
#else
        // Without pipe2, close-on-exec is set on each end in a second step, after the pipe exists.
        if (::pipe(fds_) != 0) throw_errno(errno, "pipe");
        for (int fd : fds_) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
#endif
    }
    ~Pipe() {
        close_read();
        close_write();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int read_end() const { return fds_[0]; }
    int write_end() const { return fds_[1]; }
    // Gives the read end to a new owner, the reaper thread, so that the destructor no longer
    // closes it.
    int release_read() {
        const int fd = fds_[0];
        fds_[0] = -1;
        return fd;
    }
    void close_read() {
        if (fds_[0] >= 0) ::close(fds_[0]);
        fds_[0] = -1;
    }
    void close_write() {
        if (fds_[1] >= 0) ::close(fds_[1]);
        fds_[1] = -1;
    }

private:
    int fds_[2] = {-1, -1};
};

// Pairs the file actions and the spawn attributes with their destroy calls. If initialising the
// attributes fails, the actions are destroyed before the throw.
class SpawnSetup {
public:
    SpawnSetup() {
        if (int error = posix_spawn_file_actions_init(&actions_)) throw_errno(error, "posix_spawn");
        if (int error = posix_spawnattr_init(&attributes_)) {
            posix_spawn_file_actions_destroy(&actions_);
            throw_errno(error, "posix_spawn");
        }
    }
    ~SpawnSetup() {
        posix_spawnattr_destroy(&attributes_);
        posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // Public so that run_process can pass their addresses straight to the posix_spawn functions.
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

// The posix_spawn functions return the error number instead of setting errno, so the returned
// value itself is thrown.
void check(int error) {
    if (error != 0) throw_errno(error, "posix_spawn");
}

// Reads what is there; false at end of file or on an error of the pipe.
bool read_available(int fd, std::string& out) {
    // Each call does one read of at most 64 KiB. While the child runs, the caller polls again for
    // more; after the child ends, the caller loops until this returns false.
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got > 0) {
            out.append(buffer.data(), static_cast<std::size_t>(got));
            return true;
        }
        // An interrupted read is retried. EAGAIN on a non-blocking descriptor falls through to
        // false, just like end of file.
        if (got < 0 && errno == EINTR) continue;
        return false;
    }
}

// A child ended by a signal has no exit status and reports -1, which matches ProcessResult's
// default.
int exit_code_of(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// Returns true once the child has been collected and status is filled. While the child still runs,
// waitpid returns 0 and this returns false.
bool try_reap(pid_t pid, int& status) {
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return true;
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) {
            status = 0;
            return true;  // already gone (ECHILD): nothing left to wait for
        }
        return false;
    }
}

// Blocks until the child is collected and retries only on EINTR.
void reap_blocking(pid_t pid, int& status) {
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// A child left running keeps its pipes: they are drained (so that it never
// dies of a closed pipe) and it is reaped when it ends, leaving no zombie.
void leave_to_reaper(pid_t pid, int out_fd, int err_fd) {
    // From here on the detached thread owns both descriptors and the pid. A descriptor passed as
    // -1 is left out of the count and is ignored by poll.
    std::thread([pid, out_fd, err_fd] {
        std::array<pollfd, 2> fds{{{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}}};
        std::string discard;
        int open_count = 0;
        for (auto& entry : fds) open_count += entry.fd >= 0 ? 1 : 0;
        while (open_count > 0) {
            // Waits with no time limit. Any poll error other than EINTR ends the draining, closes
            // what is still open and goes on to reaping.
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            for (auto& entry : fds) {
                if (entry.fd >= 0 && entry.revents != 0) {
                    discard.clear();
                    // A false result means end of file or an error. That side is closed and set to
                    // -1 so that poll skips it from then on.
                    if (!read_available(entry.fd, discard)) {
                        ::close(entry.fd);
                        entry.fd = -1;
                        --open_count;
                    }
                }
            }
        }
        for (auto& entry : fds) {
            if (entry.fd >= 0) ::close(entry.fd);
        }
        int status = 0;
        reap_blocking(pid, status);
    }).detach();
}

std::string default_search_path() {
    // With no buffer, confstr returns the length including the terminating NUL, or 0 when the
    // system has no value. For example, "/bin:/usr/bin" gives 14, and resizing to 13 drops the
    // NUL.
    const std::size_t size = ::confstr(_CS_PATH, nullptr, 0);
    if (size == 0) return "/bin:/usr/bin";
    std::string result(size, '\0');
    ::confstr(_CS_PATH, result.data(), size);
    result.resize(size - 1);
    return result;
}

// Directories fail S_ISREG, and access with X_OK checks execute permission for the real user.
bool is_executable_file(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::string> find_on_path(const std::string& program) {
    if (program.empty()) return std::nullopt;
    // A name that contains a slash is taken as a path and is not searched for, the same rule
    // posix_spawnp uses.
    if (program.find('/') != std::string::npos) {
        if (is_executable_file(program)) return program;
        return std::nullopt;
    }
    const char* variable = std::getenv("PATH");
    const std::string search = variable ? variable : default_search_path();
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = search.find(':', begin);
        std::string folder = search.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        // An empty PATH entry means the current directory. For example, "/usr/bin::/bin" tries
        // "/usr/bin/x", then "./x", then "/bin/x".
        if (folder.empty()) folder = ".";
        std::string candidate = folder + "/" + program;
        if (is_executable_file(candidate)) return candidate;
        if (end == std::string::npos) return std::nullopt;
        begin = end + 1;
    }
}

ProcessResult run_process(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                          OnTimeout on_timeout) {
    if (argv.empty() || argv.front().empty()) throw_errno(EINVAL, "run_process: kein Programm");

    Pipe out;
    Pipe err;
    SpawnSetup setup;
    // Standard input comes from /dev/null, so the child never waits on the server's own input.
    check(posix_spawn_file_actions_addopen(&setup.actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0));
    // The dup2 copies on the standard descriptors do not carry close-on-exec, so only these copies
    // survive exec while the originals close.
    check(posix_spawn_file_actions_adddup2(&setup.actions_, out.write_end(), STDOUT_FILENO));
    check(posix_spawn_file_actions_adddup2(&setup.actions_, err.write_end(), STDERR_FILENO));

    // The child starts with default signal handling and nothing blocked,
    // whatever the server's threads have set up.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigset_t empty;
    sigemptyset(&empty);
    // Signals that the parent ignores would stay ignored across exec, so the four listed signals
    // are reset to their default action. The mask is cleared as well.
    check(posix_spawnattr_setsigdefault(&setup.attributes_, &defaults));
    check(posix_spawnattr_setsigmask(&setup.attributes_, &empty));
    check(posix_spawnattr_setflags(&setup.attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));

    std::vector<char*> arguments;
    arguments.reserve(argv.size() + 1);
    for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawnp does the PATH lookup itself and returns its error, for example ENOENT for an
    // unknown program.
    if (int error = posix_spawnp(&pid, arguments[0], &setup.actions_, &setup.attributes_,
                                 arguments.data(), environ)) {
        throw_errno(error, "Programm " + argv.front() + " kann nicht gestartet werden");
    }
    // The parent's write ends must be closed; otherwise reads would never see end of file even
    // after the child closes its copies.
    out.close_write();
    err.close_write();

    ProcessResult result;
    const auto deadline = SteadyClock::now() + timeout;
    std::array<pollfd, 2> fds{{{out.read_end(), POLLIN, 0}, {err.read_end(), POLLIN, 0}}};
    std::array<std::string*, 2> sinks{&result.output, &result.error_output};
    int status = 0;
    bool ended = false;

    while (!ended) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left.count() <= 0) break;
        const bool pipes_open = fds[0].fd >= 0 || fds[1].fd >= 0;
        // While a pipe is open, poll wakes on output or after at most 50 ms to check whether the
        // child has ended. With both pipes closed it sleeps only 5 ms between reap checks. For
        // example, 120 ms left waits 50 ms, and 30 ms left waits 30 ms.
        const int wait_ms = static_cast<int>(std::min<long long>(left.count(), pipes_open ? CHECK_STEP_MS : 5));
        const int ready = ::poll(fds.data(), fds.size(), wait_ms);
        // On EINTR, ready is -1, so nothing is read this round and the reap check and the deadline
        // run again.
        if (ready < 0 && errno != EINTR) throw_errno(errno, "poll");
        for (std::size_t i = 0; i < fds.size() && ready > 0; ++i) {
            // revents also covers POLLHUP and POLLERR, where read returns 0 or fails. That side
            // then leaves the poll set, and the Pipe object still closes the descriptor when the
            // function returns.
            if (fds[i].fd >= 0 && fds[i].revents != 0 && !read_available(fds[i].fd, *sinks[i])) {
                fds[i].fd = -1;  // poll ignores negative descriptors
            }
        }
        if (try_reap(pid, status)) {
            ended = true;
            // Take what the child left in the pipes; a descendant that keeps
            // them open is not waited for.
            for (std::size_t i = 0; i < fds.size(); ++i) {
                if (fds[i].fd < 0) continue;
                ::fcntl(fds[i].fd, F_SETFL, ::fcntl(fds[i].fd, F_GETFL) | O_NONBLOCK);
                while (read_available(fds[i].fd, *sinks[i])) {
                }
            }
        }
    }

    if (ended) {
        result.exit_code = exit_code_of(status);
        return result;
    }

    result.timed_out = true;
    // Read ends that are still open go to the reaper thread. Ends already at end of file are
    // passed as -1 and stay with the Pipe destructors.
    if (on_timeout == OnTimeout::leave_running) {
        leave_to_reaper(pid, fds[0].fd >= 0 ? out.release_read() : -1,
                        fds[1].fd >= 0 ? err.release_read() : -1);
        return result;
    }
    ::kill(pid, SIGKILL);
    reap_blocking(pid, status);
    result.exit_code = exit_code_of(status);
    return result;
}

}  // namespace quellmar::platform
