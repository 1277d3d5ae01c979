// Child programs on Windows: CreateProcessW without a console window, the
// command line quoted so that the child's argv is exactly ours, both outputs
// read by two threads while the process is waited for with a time-out.
#include "platform/process_runner.hpp"

#include "platform/wide_text.hpp"

#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <cwctype>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

namespace quellmar::platform {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Reads GetLastError in the system category, so what() carries the Windows message for the call
// that failed.
[[noreturn]] void throw_last_error(const std::string& what) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

// Owns one kernel handle. out() lets the Create functions fill it in place, and release() hands it
// to another owner. Both null and INVALID_HANDLE_VALUE count as empty.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE get() const { return handle_; }
    HANDLE* out() { return &handle_; }
    HANDLE release() {
        HANDLE handle = handle_;
        handle_ = nullptr;
        return handle;
    }
    void reset() {
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    HANDLE handle_ = nullptr;
};

// One argument as the MSVC run-time's command-line parser reads it back:
// backslashes count only before a quote, so they are doubled there.
void append_quoted(std::wstring& line, const std::wstring& argument) {
    // An argument without space, tab, newline, vertical tab or quote is appended as it is. An
    // empty argument falls through and becomes "".
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    for (auto it = argument.begin();; ++it) {
        std::size_t backslashes = 0;
        while (it != argument.end() && *it == L'\\') {
            ++it;
            ++backslashes;
        }
        if (it == argument.end()) {
            line.append(backslashes * 2, L'\\');
            break;
        }
        if (*it == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        line += *it;
    }
    line += L'"';
}

// Arguments are joined by single spaces. argv[0] is quoted the same way, because with no
// application name CreateProcessW takes the program from the first token.
std::wstring command_line(const std::vector<std::string>& argv) {
    std::wstring line;
    for (std::size_t i = 0; i < argv.size(); ++i) {
        if (i > 0) line += L' ';
        append_quoted(line, to_wide(argv[i]));
    }
    return line;
}

// The outputs are read to their end even when the process is left running,
// so the child never meets a closed pipe.
struct Capture {
    // Guards every other member. The readers append under it, and run_process waits on changed
    // with it held.
    std::mutex mutex;
    std::condition_variable changed;
    std::string output;
    std::string error_output;
    // Counts the reader threads that have ended, from 0 to 2; run_process waits for 2.
    int finished = 0;
};

// Each reader thread holds the shared_ptr, so Capture lives on if run_process returns first. The
// thread owns the pipe handle and closes it.
void start_reader(const std::shared_ptr<Capture>& capture, HANDLE pipe, bool is_error) {
    std::thread([capture, pipe, is_error] {
        char buffer[65536];
        for (;;) {
            DWORD got = 0;
            // Once every write end is closed, ReadFile fails with a broken pipe, which ends the
            // loop just like a zero-byte read.
            if (!ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) || got == 0) break;
            const std::lock_guard guard(capture->mutex);
            (is_error ? capture->error_output : capture->output).append(buffer, got);
        }
        CloseHandle(pipe);
        const std::lock_guard guard(capture->mutex);
        ++capture->finished;
        capture->changed.notify_all();
    }).detach();
}

void make_pipe(Handle& read_end, Handle& write_end) {
    // Both ends are created inheritable, then the read end is made non-inheritable, so only the
    // write end can reach the child.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!CreatePipe(read_end.out(), write_end.out(), &inheritable, 0)) throw_last_error("CreatePipe");
    if (!SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0)) {
        throw_last_error("SetHandleInformation");
    }
}

DWORD milliseconds_left(SteadyClock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    if (left.count() <= 0) return 0;
    // The value is capped one below INFINITE, so a very long time-out never turns into an endless
    // wait.
    return static_cast<DWORD>(std::min<long long>(left.count(), INFINITE - 1));
}

bool has_extension(const std::wstring& name) {
    // A dot counts only after the last separator. For example, "tools.d\\run" has no extension.
    const std::size_t dot = name.find_last_of(L'.');
    const std::size_t separator = name.find_last_of(L"\\/");
    return dot != std::wstring::npos && (separator == std::wstring::npos || dot > separator);
}

bool is_file(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Empty parts are kept; "a;;b" gives "a", "", "b".
std::vector<std::wstring> split(const std::wstring& text, wchar_t separator) {
    std::vector<std::wstring> parts;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = text.find(separator, begin);
        parts.push_back(text.substr(begin, end == std::wstring::npos ? std::wstring::npos : end - begin));
        if (end == std::wstring::npos) return parts;
        begin = end + 1;
    }
}

std::wstring environment(const wchar_t* name) {
    // The first call returns the size needed including the NUL, or 0 when the variable is unset.
    // The second call returns the length without the NUL, which trims the string.
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    const DWORD used = GetEnvironmentVariableW(name, value.data(), size);
    value.resize(used);
    return value;
}

}  // namespace

std::optional<std::string> find_on_path(const std::string& program) {
    if (program.empty()) return std::nullopt;
    const std::wstring name = to_wide(program);
    // The name is first tried exactly as given. Only when it has no extension is it also tried
    // with each PATHEXT entry, in order.
    std::vector<std::wstring> extensions{L""};
    if (!has_extension(name)) {
        std::wstring pathext = environment(L"PATHEXT");
        if (pathext.empty()) pathext = L".COM;.EXE;.BAT;.CMD";
        for (std::wstring& extension : split(pathext, L';')) {
            if (!extension.empty()) extensions.push_back(extension);
        }
    }
    const auto try_base = [&](const std::wstring& base) -> std::optional<std::string> {
        for (const std::wstring& extension : extensions) {
            if (is_file(base + extension)) return from_wide(base + extension);
        }
        return std::nullopt;
    };
    // A name with a slash, a backslash or a drive colon is only tried where it points and is not
    // searched for.
    if (name.find_first_of(L"\\/:") != std::wstring::npos) return try_base(name);
    // Only PATH entries are searched, in their order; the current directory is not tried here.
    for (std::wstring folder : split(environment(L"PATH"), L';')) {
        // PATH entries may be quoted.
        folder.erase(std::remove(folder.begin(), folder.end(), L'"'), folder.end());
        if (folder.empty()) continue;
        if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
        if (auto found = try_base(folder + name)) return found;
    }
    return std::nullopt;
}

ProcessResult run_process(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                          OnTimeout on_timeout) {
    if (argv.empty() || argv.front().empty()) {
        throw std::system_error(ERROR_INVALID_PARAMETER, std::system_category(), "run_process: kein Programm");
    }
    // The deadline is taken before the setup, so time spent creating pipes and starting the child
    // counts against the time-out.
    const auto deadline = SteadyClock::now() + timeout;

    Handle out_read, out_write, err_read, err_write;
    make_pipe(out_read, out_write);
    make_pipe(err_read, err_write);
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // The NUL device is opened inheritable so that it can be the child's standard input.
    Handle null_input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (null_input.get() == INVALID_HANDLE_VALUE) throw_last_error("CreateFileW(NUL)");

    // Only these three handles are inherited, so children that other threads
    // start at the same time never hold our pipes open.
    HANDLE inherited[3] = {null_input.get(), out_write.get(), err_write.get()};
    SIZE_T list_size = 0;
    // This first call only reports the size needed for one attribute. It is expected to fail, so
    // its result is not checked.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
    std::vector<unsigned char> list_storage(list_size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_storage.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &list_size)) {
        throw_last_error("InitializeProcThreadAttributeList");
    }
    // Deletes the attribute list on every path out of the function, including throws.
    const std::unique_ptr<std::remove_pointer_t<LPPROC_THREAD_ATTRIBUTE_LIST>,
                          decltype(&DeleteProcThreadAttributeList)>
        attribute_guard(attributes, &DeleteProcThreadAttributeList);
    if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                   sizeof inherited, nullptr, nullptr)) {
        throw_last_error("UpdateProcThreadAttribute");
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = null_input.get();
    startup.StartupInfo.hStdOutput = out_write.get();
    startup.StartupInfo.hStdError = err_write.get();
    startup.lpAttributeList = attributes;

    std::wstring line = command_line(argv);
    PROCESS_INFORMATION process{};
    // Inheritance must be switched on for the handle list to apply at all. CREATE_NO_WINDOW keeps
    // console programs from opening a window.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
                        nullptr, nullptr, &startup.StartupInfo, &process)) {
        throw_last_error("Programm " + argv.front() + " kann nicht gestartet werden");
    }
    // Only the process handle is needed, to wait for the child and read its exit code.
    CloseHandle(process.hThread);
    Handle child(process.hProcess);
    // Our copies of the write ends must go, or the readers never see the end.
    out_write.reset();
    err_write.reset();
    null_input.reset();

    auto capture = std::make_shared<Capture>();
    // The readers start only after the write ends are closed, and from here on they own the read
    // ends.
    start_reader(capture, out_read.release(), false);
    start_reader(capture, err_read.release(), true);

    ProcessResult result;
    // Waits until the child ends or the deadline passes; a deadline already past gives a zero
    // wait.
    const DWORD waited = WaitForSingleObject(child.get(), milliseconds_left(deadline));
    if (waited == WAIT_OBJECT_0) {
        DWORD code = 0;
        // If the exit code cannot be read, -1 is kept, the same as for a child that did not end
        // normally.
        result.exit_code = GetExitCodeProcess(child.get(), &code) ? static_cast<int>(code) : -1;
    } else {
        result.timed_out = true;
        if (on_timeout == OnTimeout::kill) {
            // A terminated child keeps exit_code at -1, because the code is not read after
            // TerminateProcess.
            TerminateProcess(child.get(), 1);
            // The wait is bounded, so a process that is slow to die cannot hold the caller for
            // more than 5 seconds.
            WaitForSingleObject(child.get(), 5000);
        }
    }

    std::unique_lock lock(capture->mutex);
    if (!result.timed_out) {
        // A descendant may still hold the pipes; it is not waited for beyond the time-out.
        capture->changed.wait_for(lock, std::chrono::milliseconds(milliseconds_left(deadline)),
                                  [&] { return capture->finished == 2; });
    } else if (on_timeout == OnTimeout::kill) {
        // After a kill, the readers get 500 ms to reach end of file. A child left running is not
        // waited for at all, and only the output that has already arrived is returned.
        capture->changed.wait_for(lock, std::chrono::milliseconds(500), [&] { return capture->finished == 2; });
    }
    // The output is copied while the lock is held, since the readers may still be appending when
    // the child was left running.
    result.output = capture->output;
    result.error_output = capture->error_output;
    return result;
}

}  // namespace quellmar::platform
