// The Windows form of support/process.h: CreateProcess with pipes for the standard streams.
#include "support/process.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace zeklor::test {

namespace {

// One argument as the C runtime of the child splits its command line again.
std::string quoted(const std::string& arg) {
    // An empty argument needs the quotes, or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
    std::string text = "\"";
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a quote follows them. So n of them before a quote become
        // 2n + 1, the last one escaping the quote: a\"b turns into a\\\"b. Before another
        // character they stay n.
        text.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        text += c;
    }
    text.append(2 * backslashes, '\\');
    return text + "\"";
}

// This process's environment with `env` applied, as CreateProcess takes it.
std::string environment_block(const std::map<std::string, std::string>& env) {
    std::map<std::string, std::string> entries;
    char* strings = GetEnvironmentStringsA();
    // The strings lie one after another, each with its null, and an empty one ends the list.
    for (const char* entry = strings; *entry != '\0'; entry += std::strlen(entry) + 1) {
        std::string text(entry);
        std::size_t equals = text.find('=', 1);  // "=C:=C:\..." entries begin with '='
        if (equals == std::string::npos) continue;
        // For "=C:=C:\dir" the search from 1 finds index 3, which gives the name "=C:" and the
        // value "C:\dir".
        entries[text.substr(0, equals)] = text.substr(equals + 1);
    }
    FreeEnvironmentStringsA(strings);
    for (const auto& [name, value] : env) {
        if (value.empty()) {
            entries.erase(name);
        } else {
            entries[name] = value;
        }
    }
    std::string block;
    // Each entry keeps its own null and the block ends with one more, as in A=1\0B=2\0\0. The null
    // is added as a char because a string literal would stop before it.
    for (const auto& [name, value] : entries) block += name + "=" + value + '\0';
    return block + '\0';
}

}  // namespace

std::string host_path(const std::filesystem::path& path) {
    // Wine's own export; Windows has no host below it.
    using UnixFileName = char* (*)(const wchar_t*);
    // Looked up at run time, since a program linked against this name would not start on Windows
    // itself.
    const FARPROC entry =
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
    if (entry == nullptr) return path.string();
    // The step through void (*)() keeps GCC from warning about a cast between unlike function
    // types.
    const auto unix_file_name = reinterpret_cast<UnixFileName>(reinterpret_cast<void (*)()>(entry));
    char* name = unix_file_name(std::filesystem::absolute(path).c_str());
    if (name == nullptr) return path.string();
    std::string text(name);
    // The name was allocated on the process heap and belongs to the caller, so it is released here
    // once text holds a copy.
    HeapFree(GetProcessHeap(), 0, name);
    return text;
}

bool make_host_symlink(const std::string& target, const std::filesystem::path& link) {
    const std::string host_link = host_path(link);
    if (host_link == link.string()) return false;  // not under Wine
    run_program("Z:/bin/ln", {"-s", target, host_link});
    // Wine waits neither for the end of a host program nor hands on its exit code.
    for (int waited = 0; waited < 100; ++waited) {
        // exists() says no to a link to a device under Wine; opening it works.
        if (std::ifstream(link).is_open()) return true;
        // 100 rounds of 50 ms give the link about five seconds to appear before the answer is
        // false.
        Sleep(50);
    }
    return false;
}

void remove_host_symlink(const std::filesystem::path& link) {
    // Deleting it from the Windows side hangs under Wine.
    run_program("Z:/bin/rm", {"-f", host_path(link)});
    // rm may still be at work when run_program returns, so this waits until the link no longer
    // opens, for about five seconds at most.
    for (int waited = 0; waited < 100 && std::ifstream(link).is_open(); ++waited) Sleep(50);
}

void set_environment(const std::string& name, const std::string& value) {
    // _putenv_s itself removes the variable when the value is empty, so no branch is needed. It
    // changes the process's environment too, which environment_block reads for later children.
    _putenv_s(name.c_str(), value.c_str());
}

ProcessResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env, const std::string& input) {
    // TRUE makes both ends of each pipe inheritable; the parent's ends lose that again below.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out_read = nullptr, out_write = nullptr, in_read = nullptr, in_write = nullptr;
    HANDLE err_read = nullptr, err_write = nullptr;
    if (!CreatePipe(&out_read, &out_write, &inherit, 0) ||
        !CreatePipe(&in_read, &in_write, &inherit, 0) ||
        !CreatePipe(&err_read, &err_write, &inherit, 0)) {
        throw std::runtime_error("CreatePipe");
    }
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
    // A child that inherited this write end would hold its own input open and never see it end.
    SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);

    // The child gets the command line as it stands, so the program's name has to come first to
    // become its argv[0].
    std::string command_line = quoted(program);
    for (const std::string& a : args) command_line += " " + quoted(a);
    std::string block = environment_block(env);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in_read;
    startup.hStdOutput = out_write;
    startup.hStdError = err_write;
    PROCESS_INFORMATION process{};
    // TRUE hands the inheritable pipe ends to the child. Without a flag for Unicode the block is
    // read as ANSI text, which is what environment_block builds.
    const BOOL started = CreateProcessA(program.c_str(), command_line.data(), nullptr, nullptr,
                                        TRUE, 0, block.data(), nullptr, &startup, &process);
    // The child has its own handles by now. While the parent still held a write end, the ReadFile
    // loops below would not end after the child's exit.
    CloseHandle(in_read);
    CloseHandle(out_write);
    CloseHandle(err_write);
    if (!started) {
        CloseHandle(out_read);
        CloseHandle(err_read);
        CloseHandle(in_write);
        throw std::runtime_error("cannot start " + program);
    }
    DWORD written = 0;
    if (!input.empty()) {
        WriteFile(in_write, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
    }
    // Closed even when there was no input, so that a child reading to the end does not wait.
    CloseHandle(in_write);
    ProcessResult result;
    char buffer[4096];
    for (DWORD n = 0; ReadFile(out_read, buffer, sizeof buffer, &n, nullptr) && n > 0;) {
        result.out.append(buffer, n);
    }
    CloseHandle(out_read);
    for (DWORD n = 0; ReadFile(err_read, buffer, sizeof buffer, &n, nullptr) && n > 0;) {
        result.err.append(buffer, n);
    }
    CloseHandle(err_read);
    // Shown here as well, as before: what the child reports there must stay visible.
    std::fwrite(result.err.data(), 1, result.err.size(), stderr);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    // signal stays 0 here. A crash shows in the code instead: an access violation, 0xC0000005,
    // becomes -1073741819 as an int.
    if (GetExitCodeProcess(process.hProcess, &code)) result.exit_code = static_cast<int>(code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return result;
}

}  // namespace zeklor::test
