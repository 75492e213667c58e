// SPDX-License-Identifier: MIT
#include "TChildProcess.h"

#include <filesystem>
#include <string>
#include <thread>

#include <windows.h>

namespace {

// Converts UTF-8 to UTF-16 through std::filesystem.
std::wstring wide(const std::string &utf8)
{
    return std::filesystem::u8path(utf8).wstring();
}

// One argument as CommandLineToArgvW reads it back: quoted, with its quotes and the
// backslashes before them escaped.
std::wstring quoted(const std::wstring &argument)
{
    // Backslashes are counted and held back: before a quote they are doubled plus one more to
    // escape the quote, so a\"b becomes "a\\\"b"; elsewhere they stay as they are.
    std::wstring text = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        text.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        text += c;
    }
    text.append(backslashes * 2, L'\\');
    return text + L"\"";
}

// The test's environment with options' variables set, as a block for CreateProcessW.
std::wstring environmentBlock(const TChildOptions &options)
{
    // Builds NUL-separated NAME=value entries; names are compared case-insensitively, as Windows
    // treats them, so option Path replaces an inherited PATH.
    std::wstring block;
    wchar_t *own = GetEnvironmentStringsW();
    for (const wchar_t *e = own; *e; e += wcslen(e) + 1) {
        const std::wstring entry = e;
        bool replaced = false;
        for (const auto &[name, value] : options.Environment) {
            const std::wstring prefix = wide(name) + L"=";
            replaced = replaced || _wcsnicmp(entry.c_str(), prefix.c_str(), prefix.size()) == 0;
        }
        if (!replaced)
            block += entry + L'\0';
    }
    FreeEnvironmentStringsW(own);
    for (const auto &[name, value] : options.Environment)
        block += wide(name) + L"=" + wide(value) + L'\0';
    // A second NUL after the last entry ends the block.
    return block + L'\0';
}

// Reads until ReadFile fails, as it does once every write handle is closed, or returns no bytes.
std::string readAll(HANDLE pipe)
{
    std::string text;
    char buffer[65536];
    DWORD n = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0)
        text.append(buffer, n);
    return text;
}

std::string withLfLines(std::string text)
{
    // Removes the CR of each CR LF pair, so "x\r\ny" becomes "x\ny"; a lone CR stays.
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;)
        text.erase(at, 1);
    return text;
}

} // namespace

TChildRun RunChild(const std::string &program, const std::vector<std::string> &arguments,
                   const TChildOptions &options)
{
    TChildRun run;
    // Pipe handles are made inheritable so the child can receive the write ends as its standard
    // output and standard error.
    SECURITY_ATTRIBUTES inheritable {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE outRead, outWrite, errRead, errWrite;
    if (!CreatePipe(&outRead, &outWrite, &inheritable, 0))
        return run;
    if (!CreatePipe(&errRead, &errWrite, &inheritable, 0)) {
        CloseHandle(outRead);
        CloseHandle(outWrite);
        return run;
    }
    // The read ends stay in the parent only; the child receives none of them.
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    // NUL as standard input gives the child an empty input.
    const HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inheritable, OPEN_EXISTING, 0, nullptr);

    // The program is quoted and placed first, where the child finds its own argv[0].
    std::wstring commandLine = quoted(wide(program));
    for (const std::string &a : arguments)
        commandLine += L" " + quoted(wide(a));
    std::wstring environment = environmentBlock(options);
    const std::wstring folder = wide(options.WorkingFolder);

    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION process {};
    // With no application name, the program is taken from the first token of the command line;
    // handles are inherited, and the flag matches the UTF-16 environment block.
    const BOOL started = CreateProcessW(
        nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
        environment.data(), folder.empty() ? nullptr : folder.c_str(), &startup, &process);
    // The parent's copies of the write ends are closed so the reader threads see end of file when
    // the child ends.
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (input != INVALID_HANDLE_VALUE)
        CloseHandle(input);
    if (!started) {
        CloseHandle(outRead);
        CloseHandle(errRead);
        return run;
    }
    CloseHandle(process.hThread);
    // Both pipes are read while the child runs, so that neither fills up and stops it; a
    // child that outlives the wait is ended, which closes them.
    std::thread outReader([&] { run.Out = readAll(outRead); });
    std::thread errReader([&] { run.Err = readAll(errRead); });
    // The wait is given in milliseconds.
    const bool ended
        = WaitForSingleObject(process.hProcess, options.TimeoutSeconds * 1000) == WAIT_OBJECT_0;
    // A child ended here keeps ExitCode at -1, since only an ended child has its code read.
    if (!ended)
        TerminateProcess(process.hProcess, 1);
    // The readers finish once the child has ended or been terminated and its write ends are
    // closed.
    outReader.join();
    errReader.join();
    DWORD code = 0;
    if (ended && GetExitCodeProcess(process.hProcess, &code))
        run.ExitCode = static_cast<int>(code);
    CloseHandle(process.hProcess);
    CloseHandle(outRead);
    CloseHandle(errRead);
    // Conversion waits until both readers have joined, as they write into run.
    run.Out = withLfLines(run.Out);
    run.Err = withLfLines(run.Err);
    return run;
}
