// A tiny child program for the Windows process runner tests: it reports the
// arguments it received, writes given outputs, sleeps or holds a named mutex,
// so the tests see what a real child process sees.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
    result.resize(static_cast<std::size_t>(size - 1));
    return result;
}

void write(FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

}  // namespace

// Modes:
//   (QUELLMAR_ECHO_CHILD_RECORD set) every argument as UTF-8, each followed by a
//                        NUL byte, into that file: for a child started by the
//                        program under test, whose output nobody reads
//   args A B ...         each argument as UTF-8, each followed by a NUL byte
//   out OUT ERR CODE     OUT to standard output, ERR to standard error, exit CODE
//   sleep                its process id on a line, then sleeps for a minute
//   mutex NAME           "taken" when the named mutex exists already, else "free"
//   hold NAME            creates the named mutex, its process id on a line, sleeps
int wmain(int argc, wchar_t** argv) {
    if (const wchar_t* record = _wgetenv(L"QUELLMAR_ECHO_CHILD_RECORD"); record && *record) {
        FILE* file = _wfopen(record, L"wb");
        if (!file) return 4;
        for (int i = 1; i < argc; ++i) {
            std::string argument = utf8(argv[i]);
            argument.push_back('\0');
            write(file, argument);
        }
        return std::fclose(file) == 0 ? 0 : 4;
    }
    if (argc < 2) return 2;
    // Bytes as written: no "\r" before each "\n".
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    const std::wstring mode = argv[1];
    if (mode == L"args") {
        for (int i = 2; i < argc; ++i) {
            std::string argument = utf8(argv[i]);
            argument.push_back('\0');
            write(stdout, argument);
        }
        return 0;
    }
    if (mode == L"out" && argc == 5) {
        write(stdout, utf8(argv[2]));
        write(stderr, utf8(argv[3]));
        return std::wcstol(argv[4], nullptr, 10);
    }
    if (mode == L"sleep") {
        write(stdout, std::to_string(GetCurrentProcessId()) + "\n");
        Sleep(60000);
        return 0;
    }
    if ((mode == L"mutex" || mode == L"hold") && argc == 3) {
        HANDLE mutex = CreateMutexW(nullptr, FALSE, argv[2]);
        const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
        if (mode == L"mutex") {
            write(stdout, existed ? "taken" : "free");
            return 0;
        }
        if (mutex == nullptr || existed) return 3;
        write(stdout, std::to_string(GetCurrentProcessId()) + "\n");
        Sleep(60000);
        return 0;
    }
    return 2;
}
