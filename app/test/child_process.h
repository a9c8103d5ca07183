// app/test/child_process.h
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/testing/temp_dir.h"

extern char** environ;

namespace orv::app::test {

// The folder of this test run where the programs keep their recovery sessions (XDG_STATE_HOME).
inline const std::filesystem::path& StateHome() {
    static const testing::TempDir state;
    return state.path();
}

// A program started by a test, with its stderr in a pipe. It keeps its settings and recovery
// sessions in folders of this test run (XDG_CONFIG_HOME, XDG_STATE_HOME), not the user's; `env`
// sets further variables for it alone.
struct Child {
    pid_t pid = -1;
    int err = -1;
    std::string stderrText;

    explicit Child(std::vector<std::string> args, const std::map<std::string, std::string>& env = {}) {
        static const testing::TempDir config;
        std::map<std::string, std::string> vars;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            const size_t eq = entry.find('=');
            if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        vars["XDG_CONFIG_HOME"] = config.path().string();
        vars["XDG_STATE_HOME"] = StateHome().string();
        for (const auto& [name, value] : env) vars[name] = value;
        std::vector<std::string> entries;
        for (const auto& [name, value] : vars) entries.push_back(name + "=" + value);
        std::vector<char*> envp;
        for (std::string& e : entries) envp.push_back(e.data());
        envp.push_back(nullptr);

        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        err = fds[0];
    }
    ~Child() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (err >= 0) close(err);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Reads stderr until `done` holds for what was read, the pipe closes or the time is up.
    bool ReadUntil(const std::function<bool(const std::string&)>& done, int seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done(stderrText)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{err, POLLIN, 0};
            if (poll(&p, 1, int(left.count())) <= 0) continue;
            char buf[4096];
            const ssize_t n = read(err, buf, sizeof buf);
            if (n <= 0) return done(stderrText);
            stderrText.append(buf, size_t(n));
        }
        return true;
    }
    // The exit status once the process ends (its stderr read to the end); -1 when it was killed
    // by a signal or still ran after `seconds` (it is killed then).
    int Wait(int seconds = 240) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        ReadUntil([](const std::string&) { return false; }, seconds);
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                pid = -1;
                return -1;
            }
            usleep(20000);
        }
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

}  // namespace orv::app::test
