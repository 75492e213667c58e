// SPDX-License-Identifier: MIT
#include "TTestSystem.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

std::wstring wide(const std::string &utf8)
{
    return std::filesystem::u8path(utf8).wstring();
}

} // namespace

void SetEnvironmentEntry(const std::string &name, const char *value)
{
    // The C runtime's copy is what getenv reads; an empty value removes the variable.
    _putenv_s(name.c_str(), value ? value : "");
}

std::string RunningExecutable()
{
    wchar_t buffer[32768];
    const DWORD n = GetModuleFileNameW(nullptr, buffer, 32768);
    return std::filesystem::path(std::wstring(buffer, n)).u8string();
}

TPipeEnds MakePipe()
{
    int fds[2];
    if (_pipe(fds, 4096, _O_BINARY) != 0)
        return {};
    return {fds[0], fds[1]};
}

bool IsOpenInTheProcess(int fd)
{
    // The C runtime asserts on a descriptor it does not know in debug builds only.
    return _get_osfhandle(fd) != -1;
}

void CloseDescriptor(int fd)
{
    _close(fd);
}

bool WritersKeptOut(const std::string &path)
{
    const HANDLE file
        = CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return true;
    OVERLAPPED whole {};
    const bool kept = !LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                                  MAXDWORD, MAXDWORD, &whole);
    CloseHandle(file);
    return kept;
}

bool MakeFifo(const std::string &)
{
    return false;
}

bool FileSystemTakesName(const std::string &name)
{
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20
            || std::string("<>:\"/\\|?*").find(c) != std::string::npos)
            return false;
    return true;
}

bool RunsUnderWine()
{
    // Wine's ntdll exports its version; Windows' does not.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}
