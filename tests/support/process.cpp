/*
 * Runs child programs with fork and execve and reports how they ended. run_program does a whole
 * run in one call: it feeds the input, collects both output streams and reaps the child.
 * start_program returns at once with the process number, which wait_program later needs to reap
 * that child. Both apply the environment changes after the fork, in the child, so the caller's own
 * environment stays as it was.
 */
#include "support/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace zeklor::test {

std::string host_path(const std::filesystem::path& path) {
    return path.string();
}

bool make_host_symlink(const std::string& target, const std::filesystem::path& link) {
    std::filesystem::create_symlink(target, link);  // a failure here is the test's failure
    return true;
}

void remove_host_symlink(const std::filesystem::path& link) {
    std::filesystem::remove(link);
}

void set_environment(const std::string& name, const std::string& value) {
    if (value.empty()) {
        unsetenv(name.c_str());
    } else {
        // The 1 replaces a value the variable already has; with 0 an inherited one would win.
        setenv(name.c_str(), value.c_str(), 1);
    }
}

ProcessResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env, const std::string& input) {
    int out_pipe[2];
    int in_pipe[2];
    int err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(in_pipe) != 0 || pipe(err_pipe) != 0) {
        throw std::runtime_error("pipe");
    }
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        dup2(in_pipe[0], STDIN_FILENO);
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        // If the child kept this write end, it would itself count as a writer and never see the
        // end of its input.
        close(in_pipe[1]);
        close(out_pipe[0]);
        close(err_pipe[0]);
        for (const auto& [name, value] : env) set_environment(name, value);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execve(program.c_str(), argv.data(), environ);
        // Reached only when execve failed. _exit skips the exit handlers and the unflushed stdio
        // buffers that fork copied from the parent.
        _exit(127);
    }
    close(in_pipe[0]);
    // The reads below return 0 only once no write end is open, so the parent has to give up its
    // own copies.
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (!input.empty()) {
        ssize_t ignored = write(in_pipe[1], input.data(), input.size());
        (void)ignored;
    }
    close(in_pipe[1]);
    ProcessResult result;
    char buffer[4096];
    for (ssize_t n; (n = read(out_pipe[0], buffer, sizeof buffer)) > 0;) {
        result.out.append(buffer, static_cast<std::size_t>(n));
    }
    close(out_pipe[0]);
    for (ssize_t n; (n = read(err_pipe[0], buffer, sizeof buffer)) > 0;) {
        result.err.append(buffer, static_cast<std::size_t>(n));
    }
    close(err_pipe[0]);
    // Shown here as well, as before: a sanitizer's report of the child must stay visible.
    std::fwrite(result.err.data(), 1, result.err.size(), stderr);
    int status = 0;
    waitpid(pid, &status, 0);
    // A normal exit with 3 gives exit_code 3 and signal 0; death by SIGKILL gives -1 and 9.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

int start_program(const std::string& program, const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& env) {
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        // Standard error is not redirected, so the child's messages still reach the caller's.
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        for (const auto& [name, value] : env) set_environment(name, value);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execve(program.c_str(), argv.data(), environ);
        _exit(127);
    }
    return pid;
}

ProcessResult wait_program(int pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    ProcessResult result;
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

}  // namespace zeklor::test
