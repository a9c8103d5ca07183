// app/test/saver_run_test.cpp: built savers run as programs, under the X server of the test.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "persist/block_store.h"
#include "platform/file_io.h"
#include "platform/testing/temp_dir.h"
#include "saver/saver_package.h"

extern char** environ;

namespace orv::app {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

std::string ReadText(const fs::path& path) {
    auto bytes = platform::ReadWholeFile(path);
    return bytes.ok() ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// A saver run with its own XDG folders and HOME, its output in files.
class SaverRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // One saver of the demo for every test, built once.
        suiteDir_ = new testing::TempDir;
        saver_ = *suiteDir_ / "a dir" / "x y.scr";
        fs::create_directories(saver_.parent_path());
        const std::string command = std::string(ORVTOOL) + " build-saver '" + ORV_MEDIA_DIR + "/demo/demo.p3' --program '" +
                                    ORVANE_EXE + "' --out '" + saver_.string() + "' >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    static void TearDownTestSuite() {
        delete suiteDir_;
        suiteDir_ = nullptr;
    }
    SaverRun() {
        for (const char* d : {"config", "data", "run", "home"}) fs::create_directories(root / d);
        fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
    }

    // Starts `program` with `args`; stdout and stderr go to files in the test folder.
    pid_t Start(const fs::path& program, const std::vector<std::string>& args) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            if (v.starts_with("XDG_") || v.starts_with("HOME=") || v.starts_with("XSCREENSAVER_WINDOW=")) continue;
            env.push_back(v);
        }
        env.push_back("XDG_CONFIG_HOME=" + (root / "config").string());
        env.push_back("XDG_DATA_HOME=" + (root / "data").string());
        env.push_back("XDG_RUNTIME_DIR=" + (root / "run").string());
        env.push_back("HOME=" + (root / "home").string());
        env.push_back("SDL_AUDIODRIVER=dummy");
        env.push_back("ASAN_OPTIONS=detect_leaks=0");
        std::vector<std::string> argv{program.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> rawArgs, rawEnv;
        for (auto& a : argv) rawArgs.push_back(a.data());
        for (auto& e : env) rawEnv.push_back(e.data());
        rawArgs.push_back(nullptr);
        rawEnv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, (root / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&files, 2, (root / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        posix_spawn(&pid, program.c_str(), &files, nullptr, rawArgs.data(), rawEnv.data());
        posix_spawn_file_actions_destroy(&files);
        return pid;
    }
    // Waits up to `seconds` for the process; its exit code, or -1 when it still runs (then killed).
    static int Wait(pid_t pid, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        int status = 0;
        while (std::chrono::steady_clock::now() < end) {
            if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
    int Run(const fs::path& program, const std::vector<std::string>& args, double seconds = 120) {
        return Wait(Start(program, args), seconds);
    }
    std::string Err() const { return ReadText(root / "err.txt"); }
    std::string Out() const { return ReadText(root / "out.txt"); }
    // Waits until stderr holds `text`.
    bool WaitForErr(const std::string& text, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (Err().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    std::vector<std::string> RuntimeFolders() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(root / "run"))
            if (e.path().filename().string().starts_with("orvane-")) names.push_back(e.path().filename().string());
        return names;
    }

    static inline testing::TempDir* suiteDir_ = nullptr;
    static inline fs::path saver_;
    testing::TempDir root;
};

TEST_F(SaverRun, DamagedPackagesAndMissingFilesEndWithTheirErrors) {
    const Bytes good = *platform::ReadWholeFile(saver_);
    struct Case {
        const char* what;
        void (*edit)(Bytes&);
    };
    const Case cases[] = {
        {"flipped package byte", [](Bytes& b) { b[b.size() - 200] ^= 0x55; }},
        {"length past the start", [](Bytes& b) { b[b.size() - 1] = 0x7f; }},
        {"cut envelope", [](Bytes& b) { b.resize(b.size() - 50); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = good;
        c.edit(bytes);
        const fs::path bad = root / "bad copy.scr";
        ASSERT_TRUE(platform::WriteWholeFile(bad, bytes).ok());
        fs::permissions(bad, fs::perms(0755));
        EXPECT_EQ(Run(bad, {"/s"}), 1);
        EXPECT_EQ(Err().find("error 007 (5438)\n"), 0u) << Err();
        // The editor reads another file's package with /f the same way.
        EXPECT_EQ(Run(ORVANE_EXE, {"/f", "'" + bad.string() + "'"}), 1);
        EXPECT_NE(Err().find("error 007 (5438)"), std::string::npos) << Err();
    }
    EXPECT_EQ(Run(ORVANE_EXE, {"/f '/srv/s/x.scr'"}), 1);
    EXPECT_EQ(Err().find("error 008 (2438)"), 0u) << Err();
    EXPECT_EQ(Run(saver_, {"-window-id", "banana"}), 1);
    EXPECT_TRUE(RuntimeFolders().empty());
}

TEST_F(SaverRun, QuietActionsEndAtOnceAndSetupSavesTheSettings) {
    for (const char* action : {"/a", "/testpreview", "/whatever"}) EXPECT_EQ(Run(saver_, {action}), 0) << action;
    EXPECT_EQ(Run(saver_, {"/c:1234"}), 0);
    persist::BlockStore settings, entry;
    ASSERT_EQ(settings.Deserialize(*platform::ReadWholeFile(root / "config" / "OrvaneDorurV2" / "ssconf2.bin")),
              persist::LoadError::None);
    ASSERT_TRUE(settings.Get(3763));
    ASSERT_EQ(entry.Deserialize(*settings.Get(3763)), persist::LoadError::None);
    EXPECT_EQ(entry.Get(1)->size(), 296u);
}

TEST_F(SaverRun, RunsFromACopyAndEndsCleanlyOnSigterm) {
    const pid_t pid = Start(saver_, {"-root", "--stats", "--at-time", "2"});
    ASSERT_TRUE(WaitForErr("first frame: ", 90)) << Err();
    EXPECT_NE(Err().find("{\"mode\": \"root\", \"windows\": 1"), std::string::npos) << Err();
    EXPECT_EQ(RuntimeFolders().size(), 1u);
    ::kill(pid, SIGTERM);
    EXPECT_EQ(Wait(pid, 20), 0) << Err();
    EXPECT_TRUE(RuntimeFolders().empty());
    persist::BlockStore settings;
    ASSERT_EQ(settings.Deserialize(*platform::ReadWholeFile(root / "config" / "OrvaneDorurV2" / "ssconf2.bin")),
              persist::LoadError::None);
    EXPECT_TRUE(settings.Get(3763));
}

TEST_F(SaverRun, InstallingTwiceGivesOneCopyAndOneEntry) {
    std::ofstream(root / "home" / ".xscreensaver") << "mode: one\nprograms:\t\t\t\t\\\n  maze -root \\n\\\n\nlock: False\n";
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Run(saver_, {"/s"}), 0) << Err();
    }
    const fs::path installed = root / "data" / "OrvaneDorurV2" / "savers" / "x y.scr";
    ASSERT_TRUE(fs::exists(installed)) << Out();
    EXPECT_EQ(*platform::ReadWholeFile(installed), *platform::ReadWholeFile(saver_));
    EXPECT_EQ(fs::status(installed).permissions() & fs::perms::all, fs::perms(0755));
    const std::string settings = ReadText(root / "home" / ".xscreensaver");
    const std::string entry = "GL: \"Orvane Dorur Demo\" '" + installed.string() + "' -root";
    ASSERT_NE(settings.find(entry), std::string::npos) << settings;
    EXPECT_EQ(settings.find(entry), settings.rfind(entry));
    EXPECT_NE(settings.find("lock: False\n"), std::string::npos);
    EXPECT_NE(settings.find("  maze -root"), std::string::npos);
}

}  // namespace
}  // namespace orv::app
