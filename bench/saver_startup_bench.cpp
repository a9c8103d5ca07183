// bench/saver_startup_bench.cpp
// Start-up of a built saver of the demo (-root, full screen) until its first frame is shown,
// against `orvtool render` of one frame of the same project at the same size, both timed as
// whole processes. Needs an X display: run it under `xvfb-run -a`.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "persist/media_lookup.h"
#include "platform/testing/temp_dir.h"
#include "project/project_file.h"
#include "saver/saver_builder.h"
#include "bench/ratio_reporter.h"

// The parent's environment, which Spawn copies so that each child inherits it along with the extra
// variables.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Builds the demo saver once, with the program at ORVANE_EXE. It also creates the config, data and
// run folders that SaverFirstFrame points the XDG variables at, so the saver reads and writes
// inside the temporary folder.
struct Fixture {
    orv::testing::TempDir dir;
    fs::path saver = dir / "demo.scr";
    Fixture() {
        orv::project::ProjectFile project;
        const std::string demo = std::string(ORV_MEDIA_DIR) + "/demo/demo.p3";
        if (!orv::project::ReadProjectFile(project, demo).ok()) std::abort();
        orv::saver::BuildOptions options;
        options.projectPath = demo;
        options.outputPath = saver.string();
        options.programPath = ORVANE_EXE;
        if (!orv::saver::BuildSaverFile(project, options).ok()) std::abort();
        for (const char* d : {"config", "data", "run"}) fs::create_directories(dir / d);
        // Replaces the run folder's mode with owner-only access, the mode the XDG base directory
        // rules ask of a runtime folder.
        fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
    }
};

// Builds the fixture on its first call only; main calls it before registering so the build is
// never timed.
Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// Starts `argv` with `extraEnv`; its stderr comes back through `*errFd` when given.
pid_t Spawn(std::vector<std::string> argv, const std::vector<std::string>& extraEnv, int* errFd) {
    // The extra variables go after the parent's own, so the child gets every parent variable plus
    // the additions.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    // These pointers point into the strings of argv and env, which live until posix_spawn returns;
    // both arrays end with the null that posix_spawn needs.
    std::vector<char*> rawArgs, rawEnv;
    for (auto& a : argv) rawArgs.push_back(a.data());
    for (auto& e : env) rawEnv.push_back(e.data());
    rawArgs.push_back(nullptr);
    rawEnv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // The child's stdout always goes to /dev/null.
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    int pipeFds[2] = {-1, -1};
    if (errFd) {
        if (::pipe(pipeFds) != 0) std::abort();
        // The pipe's write end becomes the child's stderr, and its read end is closed in the
        // child, so only the parent reads it.
        posix_spawn_file_actions_adddup2(&files, pipeFds[1], 2);
        posix_spawn_file_actions_addclose(&files, pipeFds[0]);
    } else {
        posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    // posix_spawn does not search PATH, so rawArgs[0] must be a path to the program; any spawn
    // failure aborts the whole run.
    if (posix_spawn(&pid, rawArgs[0], &files, nullptr, rawArgs.data(), rawEnv.data()) != 0) std::abort();
    posix_spawn_file_actions_destroy(&files);
    // The parent drops its write end, so a read returns 0 once the child closes stderr; the caller
    // owns the returned read end and must close it.
    if (errFd) {
        ::close(pipeFds[1]);
        *errFd = pipeFds[0];
    }
    return pid;
}

// Times the span from just before the spawn until "first frame:" shows up on the saver's stderr,
// and reports it as manual time.
void SaverFirstFrame(benchmark::State& state) {
    Fixture& f = Shared();
    const std::vector<std::string> env{"XDG_CONFIG_HOME=" + (f.dir / "config").string(),
                                       "XDG_DATA_HOME=" + (f.dir / "data").string(),
                                       "XDG_RUNTIME_DIR=" + (f.dir / "run").string(), "SDL_AUDIODRIVER=dummy"};
    for (auto _ : state) {
        const auto start = Clock::now();
        int err = -1;
        const pid_t pid = Spawn({f.saver.string(), "-root", "--stats"}, env, &err);
        std::string text;
        char buffer[4096];
        // The text is kept whole, so a marker split across two reads is still found; a read of 0
        // or an error ends the loop instead of blocking.
        while (text.find("first frame:") == std::string::npos) {
            const ssize_t n = ::read(err, buffer, sizeof buffer);
            if (n <= 0) break;
            text.append(buffer, size_t(n));
        }
        // The time is taken before the kill, so the saver's shutdown is not counted.
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        ::close(err);
        if (text.find("first frame:") == std::string::npos) state.SkipWithError("the saver showed no frame");
    }
}

// Times the whole render process until it exits, with its stdout and stderr sent to /dev/null.
void RenderOneFrame(benchmark::State& state) {
    Fixture& f = Shared();
    const std::string png = (f.dir / "frame.png").string();
    for (auto _ : state) {
        const auto start = Clock::now();
        const pid_t pid = Spawn({ORVTOOL, "render", std::string(ORV_MEDIA_DIR) + "/demo/demo.p3", "--size", "1024x768",
                                 "--out", png},
                                {"EGL_PLATFORM=surfaceless"}, nullptr);
        int status = 0;
        ::waitpid(pid, &status, 0);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        // An exit through a signal or with a nonzero status marks the run as failed.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("orvtool render failed");
    }
}

// For example, 300 ms against 250 ms gives 1.200, within the 1.25 target; nothing is printed when
// the render time is 0.
void PrintRatios(const orv::bench::RatioReporter& times) {
    const double saver = times.Time("SaverFirstFrame"), render = times.Time("RenderOneFrame");
    if (render > 0)
        std::printf("\nsaver start-up to first frame / orvtool render of one frame (target: at most 1.25): %.3f\n",
                    saver / render);
}

}  // namespace

int main(int argc, char** argv) {
    // Checks the display before the fixture is built, so a run without X fails fast.
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "saver_startup_bench: needs an X display; run it under xvfb-run -a\n");
        return 1;
    }
    Shared();
    using Fn = void (*)(benchmark::State&);
    const std::pair<const char*, Fn> benchmarks[] = {{"SaverFirstFrame", SaverFirstFrame}, {"RenderOneFrame", RenderOneFrame}};
    // UseManualTime makes the reported times the SetIterationTime values, with three runs each.
    for (auto [name, fn] : benchmarks)
        benchmark::RegisterBenchmark(name, fn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
    orv::bench::RatioReporter reporter(PrintRatios);
    return orv::bench::RunWithRatios(argc, argv, reporter, 3);
}
