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
#include <stdexcept>
#include <thread>

#include "persist/block_store.h"
#include "platform/file_io.h"
#include "platform/testing/temp_dir.h"
#include "platform/image/texture_file.h"
#include "saver/saver_package.h"

// Xlib last: its macros clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef None
#undef Status

// Read by Start to copy the test's environment to each child.
extern char** environ;

namespace orv::app {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Gives an empty string when the file cannot be read, so a search in a missing log simply finds
// nothing.
std::string ReadText(const fs::path& path) {
    auto bytes = platform::ReadWholeFile(path);
    return bytes.ok() ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// A saver run with its own XDG folders and HOME, its output in files.
class SaverRun : public ::testing::Test {
protected:
    // Builds the saver once for the whole suite from the demo project and the program binary. The
    // output folder and the file name both contain spaces, so each path in the command is wrapped
    // in single quotes. The suite folder is allocated on the heap so it outlives each test;
    // TearDownTestSuite deletes it.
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
        // Each test gets fresh config, data, runtime and home folders.
        for (const char* d : {"config", "data", "run", "home"}) fs::create_directories(root / d);
        // Replaces the runtime folder's permissions with exactly owner read, write and execute
        // (0700).
        fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
    }

    // Starts `program` with `args`; stdout and stderr go to files in the test folder.
    pid_t Start(const fs::path& program, const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {}) {
        // Inherited XDG_*, HOME and host-window variables are dropped, so the child cannot reach
        // the test's own folders or a host window unless the test passes one in extraEnv.
        std::vector<std::string> env = extraEnv;  // first: the first of a name wins
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            if (v.starts_with("XDG_") || v.starts_with("HOME=") || v.starts_with("XSCREENSAVER_WINDOW=")) continue;
            env.push_back(v);
        }
        // The child's folders point into this test's folder. Audio goes to SDL's dummy driver
        // unless extraEnv sets a driver first, and leak detection is turned off.
        env.push_back("XDG_CONFIG_HOME=" + (root / "config").string());
        env.push_back("XDG_DATA_HOME=" + (root / "data").string());
        env.push_back("XDG_RUNTIME_DIR=" + (root / "run").string());
        env.push_back("HOME=" + (root / "home").string());
        env.push_back("SDL_AUDIODRIVER=dummy");
        env.push_back("ASAN_OPTIONS=detect_leaks=0");
        std::vector<std::string> argv{program.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        // posix_spawn needs null-terminated char* arrays. These point into argv and env, which
        // stay alive until the call returns.
        std::vector<char*> rawArgs, rawEnv;
        for (auto& a : argv) rawArgs.push_back(a.data());
        for (auto& e : env) rawEnv.push_back(e.data());
        rawArgs.push_back(nullptr);
        rawEnv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        // Stdout and stderr are opened on out.txt and err.txt and truncated at every start, so Out
        // and Err show only the latest child.
        posix_spawn_file_actions_addopen(&files, 1, (root / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&files, 2, (root / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Keeps -1 when the spawn fails.
        pid_t pid = -1;
        posix_spawn(&pid, program.c_str(), &files, nullptr, rawArgs.data(), rawEnv.data());
        posix_spawn_file_actions_destroy(&files);
        return pid;
    }
    // Waits up to `seconds` for the process; its exit code, or -1 when it still runs (then killed).
    // With `kill` false a process that still runs is left running.
    static int Wait(pid_t pid, double seconds, bool kill = true) {
        // Polls waitpid without blocking every 50 ms. A process ended by a signal reports 128
        // instead of an exit code. Because this is a do-while loop, a limit of 0 still polls once
        // before killing.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        int status = 0;
        do {
            if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (std::chrono::steady_clock::now() < end);
        // The child is left unreaped, so a later Wait can still collect its status.
        if (!kill) return -1;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
    // Starts and waits with a default limit of 120 seconds. A child still running then is killed
    // and gives -1.
    int Run(const fs::path& program, const std::vector<std::string>& args, double seconds = 120) {
        return Wait(Start(program, args), seconds);
    }
    std::string Err() const { return ReadText(root / "err.txt"); }
    std::string Out() const { return ReadText(root / "out.txt"); }
    // Waits until stderr holds `text`.
    bool WaitForErr(const std::string& text, double seconds) {
        // Re-reads err.txt every 100 ms, so text the child writes later is still found.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (Err().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // Lists the orvm- folders the saver creates in its runtime folder. The tests expect one while
    // a saver runs and none after it ends.
    std::vector<std::string> RuntimeFolders() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(root / "run"))
            if (e.path().filename().string().starts_with("orvm-")) names.push_back(e.path().filename().string());
        return names;
    }

    // Shared by all tests of the suite and set once in SetUpTestSuite.
    static inline testing::TempDir* suiteDir_ = nullptr;
    static inline fs::path saver_;
    testing::TempDir root;
};

// Each case damages a copy of the good saver: one byte 200 from the end is XORed, the last byte is
// overwritten, or 50 bytes are cut off. Run with /s, the copy must exit with 1 and put the error
// line at the very start of stderr.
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
        // Made executable, because it is run directly.
        fs::permissions(bad, fs::perms(0755));
        EXPECT_EQ(Run(bad, {"/s", "--no-dialogs"}), 1);
        EXPECT_EQ(Err().find("error 007 (5438)\n"), 0u) << Err();
        // The editor reads another file's package with /f the same way.
        EXPECT_EQ(Run(ORVANE_EXE, {"/f", "'" + bad.string() + "'"}), 1);
        EXPECT_NE(Err().find("error 007 (5438)"), std::string::npos) << Err();
    }
    // Option, quotes and an absent path are given as one argument; this gives a different error.
    EXPECT_EQ(Run(ORVANE_EXE, {"/f '/srv/s/x.scr'"}), 1);
    EXPECT_EQ(Err().find("error 008 (2438)"), 0u) << Err();
    // A window id that is not a number ends with 1 and leaves no runtime folder behind.
    EXPECT_EQ(Run(saver_, {"-window-id", "banana"}), 1);
    EXPECT_TRUE(RuntimeFolders().empty());
}

TEST_F(SaverRun, StartErrorsOfSAndCAreShownInABox) {
    Bytes bytes = *platform::ReadWholeFile(saver_);
    bytes.resize(bytes.size() - 50);
    const fs::path bad = root / "cut.scr";
    ASSERT_TRUE(platform::WriteWholeFile(bad, bytes).ok());
    fs::permissions(bad, fs::perms(0755));
    for (const char* action : {"/s", "/c"}) {
        SCOPED_TRACE(action);
        // A start error under /s or /c opens a dialog titled "Screen Saver" that blocks until it
        // is answered.
        const pid_t pid = Start(bad, {action});
        // The box waits for its OK: press Return in it until the saver ends.
        int code = -1;
        // Up to 120 tries. Each sends Return to the dialog through xdotool, ignoring failures
        // while the box is not up yet, and then waits half a second without killing. If the saver
        // is still running afterwards, Wait with 0 kills it and gives -1.
        for (int attempt = 0; attempt < 120 && code < 0; ++attempt) {
            (void)std::system("xdotool search --name '^Screen Saver$' windowfocus key Return >/dev/null 2>&1");
            code = Wait(pid, 0.5, false);
        }
        if (code < 0) code = Wait(pid, 0);
        // A box that went between the press and the release leaves the key down, repeating into
        // the next test's saver.
        (void)std::system("xdotool keyup Return");
        EXPECT_EQ(code, 1);
        EXPECT_EQ(Err().find("error 007 (5438)\n"), 0u) << Err();
    }
}

TEST_F(SaverRun, QuietActionsEndAtOnceAndSetupSavesTheSettings) {
    // Unknown actions are included and must end at once with 0. "/c:1234" runs setup, which writes
    // the settings file read below.
    for (const char* action : {"/a", "/testpreview", "/whatever"}) EXPECT_EQ(Run(saver_, {action}), 0) << action;
    EXPECT_EQ(Run(saver_, {"/c:1234"}), 0);
    persist::BlockStore settings, entry;
    // The saved settings must parse, hold block 3763, and that block must itself parse with a
    // block 1 of 296 bytes.
    ASSERT_EQ(settings.Deserialize(*platform::ReadWholeFile(root / "config" / "OrvaneDorurV2" / "ssconf2.bin")),
              persist::LoadError::None);
    ASSERT_TRUE(settings.Get(3763));
    ASSERT_EQ(entry.Deserialize(*settings.Get(3763)), persist::LoadError::None);
    EXPECT_EQ(entry.Get(1)->size(), 296u);
}

TEST_F(SaverRun, RunsFromACopyAndEndsCleanlyOnSigterm) {
    // The project's music plays from the unpacked module into SDL's disk capture.
    const fs::path audio = root / "audio.raw";
    // SDL's disk driver writes the sound into audio.raw. The run waits up to 90 seconds for the
    // first frame, then 4 more seconds, so there is time for audio to be written.
    const pid_t pid = Start(saver_, {"-root", "--stats"}, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + audio.string()});
    ASSERT_TRUE(WaitForErr("first frame: ", 90)) << Err();
    std::this_thread::sleep_for(std::chrono::seconds(4));
    EXPECT_NE(Err().find("{\"mode\": \"root\", \"windows\": 1"), std::string::npos) << Err();
    EXPECT_EQ(RuntimeFolders().size(), 1u) << Err();
    ::kill(pid, SIGTERM);
    // SIGTERM must give exit code 0, remove the runtime folder and leave the settings saved.
    EXPECT_EQ(Wait(pid, 20), 0) << Err();
    EXPECT_TRUE(RuntimeFolders().empty());
    persist::BlockStore settings;
    ASSERT_EQ(settings.Deserialize(*platform::ReadWholeFile(root / "config" / "OrvaneDorurV2" / "ssconf2.bin")),
              persist::LoadError::None);
    EXPECT_TRUE(settings.Get(3763));
    const Bytes samples = *platform::ReadWholeFile(audio);
    // More than 44100 bytes with at least one non-zero byte shows that sound was written.
    EXPECT_GT(samples.size(), 44100u);
    EXPECT_TRUE(std::any_of(samples.begin(), samples.end(), [](uint8_t b) { return b != 0; })) << "the music was silent";
}

TEST_F(SaverRun, InstallingTwiceGivesOneCopyAndOneEntry) {
    // Existing host settings with another program in a list continued by backslashes. Installing
    // twice must add exactly one entry, which the check find == rfind proves, and keep the other
    // lines.
    std::ofstream(root / "home" / ".xscreensaver") << "mode: one\nprograms:\t\t\t\t\\\n  maze -root \\n\\\n\nlock: False\n";
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Run(saver_, {"/s"}), 0) << Err();
    }
    const fs::path installed = root / "data" / "OrvaneDorurV2" / "savers" / "x y.scr";
    ASSERT_TRUE(fs::exists(installed)) << Out();
    EXPECT_EQ(*platform::ReadWholeFile(installed), *platform::ReadWholeFile(saver_));
    // Only the permission bits are compared; the installed copy must be 0755.
    EXPECT_EQ(fs::status(installed).permissions() & fs::perms::all, fs::perms(0755));
    const std::string settings = ReadText(root / "home" / ".xscreensaver");
    const std::string entry = "GL: \"Orvane Dorur Demo\" '" + installed.string() + "' -root";
    ASSERT_NE(settings.find(entry), std::string::npos) << settings;
    EXPECT_EQ(settings.find(entry), settings.rfind(entry));
    EXPECT_NE(settings.find("lock: False\n"), std::string::npos);
    EXPECT_NE(settings.find("  maze -root"), std::string::npos);
}

// Mouse moves and keys sent through xdotool to the test's X server.
void Xdotool(const std::string& args) { ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args; }

TEST_F(SaverRun, AFewMovesKeepItAndManyOrAKeyEndIt) {
    struct Case {
        const char* what;
        std::string input;
    };
    std::string quickMoves;
    // Fifteen moves 50 ms apart, stepping 9 and 7 pixels, count as many moves. The three moves
    // below, 400 ms apart, must not end the saver.
    for (int i = 0; i < 15; ++i) quickMoves += " mousemove " + std::to_string(20 + 9 * i) + " " + std::to_string(30 + 7 * i) + " sleep 0.05";
    const Case cases[] = {{"15 quick moves", quickMoves}, {"a key", "key x"}, {"a click", "click 1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const pid_t pid = Start(saver_, {"-root", "--stats"});
        ASSERT_TRUE(WaitForErr("first frame: ", 90)) << Err();
        for (int i = 0; i < 3; ++i) {
            Xdotool("mousemove " + std::to_string(100 + 40 * i) + " 100");
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        int status = 0;
        // waitpid with WNOHANG returns 0 while the child is still running.
        EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "three moves ended the saver";
        Xdotool(c.input);
        EXPECT_EQ(Wait(pid, 20), 0) << Err();
    }
}

// A 320x240 window of the test's X server, as a screen-saver host makes one.
class HostWindow {
public:
    HostWindow() {
        // The server may be busy with a program that just ended: try for a few seconds.
        for (int attempt = 0; attempt < 50 && !display_; ++attempt) {
            display_ = XOpenDisplay(nullptr);
            if (!display_) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!display_) throw std::runtime_error("cannot open the test's X display");
        // A borderless black 320x240 window, mapped and synced so it exists on the server before
        // its id is handed to a saver.
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 320, 240, 0, 0, 0);
        XMapWindow(display_, window_);
        XSync(display_, False);
    }
    ~HostWindow() {
        // Skips the destroy when Destroy already did it, which leaves window_ at 0. The display is
        // closed in both cases.
        if (window_) XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    unsigned long id() const { return window_; }
    void Destroy() {
        // Syncs at once, so the saver sees its window go away.
        XDestroyWindow(display_, window_);
        XSync(display_, False);
        window_ = 0;
    }
    // The window's pixels as 0x00RRGGBB, top row first.
    std::vector<uint32_t> Pixels() {
        XImage* image = XGetImage(display_, window_, 0, 0, 320, 240, AllPlanes, ZPixmap);
        std::vector<uint32_t> pixels;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) pixels.push_back(uint32_t(XGetPixel(image, x, y)) & 0xffffff);
        XDestroyImage(image);
        return pixels;
    }

private:
    Display* display_ = nullptr;
    ::Window window_;
};

// The share of pixels whose channels all lie within 3 of the other image's.
double Matching(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    // Different sizes or an empty image give 0. A channel that differs by 3 still counts as close;
    // one that differs by 4 does not.
    if (a.size() != b.size() || a.empty()) return 0;
    size_t same = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        bool close = true;
        for (int shift : {0, 8, 16}) close = close && std::abs(int((a[i] >> shift) & 255) - int((b[i] >> shift) & 255)) <= 3;
        same += close;
    }
    return double(same) / double(a.size());
}

TEST_F(SaverRun, DrawsIntoAHostWindowLikeTheHeadlessRenderer) {
    const fs::path reference = root / "reference.png";
    const std::string render = "EGL_PLATFORM=surfaceless LIBGL_ALWAYS_SOFTWARE=1 " + std::string(ORVTOOL) + " render '" +
                               ORV_MEDIA_DIR + "/demo/demo.p3' --time 2 --size 320x240 --out '" + reference.string() +
                               "' >/dev/null 2>&1";
    // The reference frame is rendered headless at time 2 with software GL, at the host window's
    // 320x240 size.
    ASSERT_EQ(std::system(render.c_str()), 0);
    const auto picture = image::DecodePicture(*platform::ReadWholeFile(reference), reference.string());
    ASSERT_TRUE(picture.ok());
    std::vector<uint32_t> expected;
    for (uint32_t p : picture->argb) expected.push_back(p & 0xffffff);

    // Given on the command line, or by the host's variable with -root.
    for (const bool byVariable : {false, true}) {
        SCOPED_TRACE(byVariable ? "XSCREENSAVER_WINDOW" : "-window-id");
        HostWindow host;
        const std::string id = std::to_string(host.id());
        // The window id is given either by the host variable together with -root or by -window-id;
        // the two cases are otherwise the same.
        const pid_t pid = byVariable ? Start(saver_, {"-root", "--at-time", "2", "--stats"}, {"XSCREENSAVER_WINDOW=" + id})
                                     : Start(saver_, {"-window-id", id, "--at-time", "2", "--stats"});
        ASSERT_TRUE(WaitForErr("first frame: ", 90)) << Err();
        EXPECT_NE(Err().find("\"backBuffer\": \"320x240\""), std::string::npos) << Err();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const std::vector<uint32_t> shown = host.Pixels();
        // At least 99% of the 76800 pixels must match the reference within 3 per channel.
        EXPECT_GE(Matching(shown, expected), 0.99);
        // When ORV_DUMP_PPM names a file, both images are written to it as one 320x480 PPM, the
        // shown image above the expected one.
        if (const char* dump = std::getenv("ORV_DUMP_PPM")) {
            std::ofstream out(dump, std::ios::binary);
            out << "P6\n320 480\n255\n";
            for (const std::vector<uint32_t>* image : {&shown, static_cast<const std::vector<uint32_t>*>(&expected)})
                for (uint32_t p : *image) out << char(p >> 16) << char(p >> 8) << char(p);
        }
        // The host's window going ends the run.
        host.Destroy();
        // The saver must end with 0 and remove its runtime folder once its window is gone.
        EXPECT_EQ(Wait(pid, 20), 0) << Err();
        EXPECT_TRUE(RuntimeFolders().empty());
    }
}

// Two monitors of different aspects on the test's X server while it lives: the screen's own
// output at 640x480 and a 16:9 one of 640x360 to its right. The single screen comes back after.
class TwoMonitors {
public:
    TwoMonitors() {
        // Adds a 640x480 mode to the output "screen", widens the framebuffer to 1280x480 and
        // defines a monitor "right" of 640x360 pixels at x = 640, 170 by 96 mm in size. ok_ is
        // true only if the whole && chain succeeds. The --newmode step ends with ';', so its
        // failure is ignored.
        ok_ = std::system("xrandr --newmode 640x480 25.175 640 656 752 800 480 490 492 525 -hsync -vsync >/dev/null 2>&1;"
                          " xrandr --addmode screen 640x480 && xrandr --output screen --mode 640x480"
                          " && xrandr --fb 1280x480 && xrandr --setmonitor right 640/170x360/96+640+0 none") == 0;
    }
    ~TwoMonitors() {
        (void)std::system("xrandr --delmonitor right; xrandr --fb 1280x1024 --output screen --mode 1280x1024");
    }
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

// A part of the screen as 0x00RRGGBB, top row first.
std::vector<uint32_t> ScreenPixels(int x0, int y0, int width, int height) {
    // Opens its own connection. The result is empty when the display cannot be opened or the image
    // cannot be read.
    Display* display = XOpenDisplay(nullptr);
    if (!display) return {};
    XImage* image = XGetImage(display, DefaultRootWindow(display), x0, y0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    std::vector<uint32_t> pixels;
    for (int y = 0; image && y < height; ++y)
        for (int x = 0; x < width; ++x) pixels.push_back(uint32_t(XGetPixel(image, x, y)) & 0xffffff);
    if (image) XDestroyImage(image);
    XCloseDisplay(display);
    return pixels;
}

// The image averaged over a grid of 32 x 24 cells, one grey level per cell.
std::vector<int> Cells(const std::vector<uint32_t>& pixels, int width, int height) {
    // Grey is the mean of R, G and B. For example, in a 640x480 image the pixel (639, 479) goes to
    // row 23, column 31, which is cell 767.
    std::vector<int> cells(32 * 24, 0), counts(32 * 24, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[size_t(y * width + x)];
            const size_t cell = size_t(y * 24 / height * 32 + x * 32 / width);
            cells[cell] += int((p >> 16 & 255) + (p >> 8 & 255) + (p & 255)) / 3;
            ++counts[cell];
        }
    // Taking the max with 1 avoids dividing by zero for cells that get no pixels, as happens with
    // images smaller than 32x24.
    for (size_t i = 0; i < cells.size(); ++i) cells[i] /= std::max(counts[i], 1);
    return cells;
}

TEST_F(SaverRun, FullScreenShowsTheFrameOnEveryMonitorWithoutStretching) {
    TwoMonitors monitors;
    ASSERT_TRUE(monitors.ok());
    const pid_t pid = Start(saver_, {"-root", "--at-time", "2", "--stats"});
    ASSERT_TRUE(WaitForErr("first frame: ", 90)) << Err();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    // Two windows show that the saver opened one per monitor.
    EXPECT_NE(Err().find("\"windows\": 2"), std::string::npos) << Err();
    // The 4:3 frame fills the 4:3 monitor; on the 16:9 one it is 480 wide, centred, with black bars.
    const std::vector<uint32_t> left = ScreenPixels(0, 0, 640, 480);
    const std::vector<uint32_t> right = ScreenPixels(640, 0, 640, 360);
    ASSERT_EQ(right.size(), 640u * 360u);
    // On the 640-wide right monitor the 480-wide frame is centred, which leaves 80 black columns
    // on each side. Columns 0, 40, 78, 562, 600 and 639 of every 7th row must be black.
    for (int y = 0; y < 360; y += 7)
        for (int x : {0, 40, 78, 562, 600, 639}) ASSERT_EQ(right[size_t(y * 640 + x)], 0u) << x << "," << y;
    std::vector<uint32_t> inner;
    // Keeps columns 80 to 559, the frame itself, for comparison with the left monitor.
    for (int y = 0; y < 360; ++y) inner.insert(inner.end(), right.begin() + y * 640 + 80, right.begin() + y * 640 + 560);
    const std::vector<int> a = Cells(left, 640, 480), b = Cells(inner, 480, 360);
    int far = 0;
    // A cell counts as far when the grey levels differ by more than 12. At most 15 of the 768
    // cells may be far, and more than 384 cells must be brighter than 8.
    for (size_t i = 0; i < a.size(); ++i) far += std::abs(a[i] - b[i]) > 12;
    EXPECT_LE(far, int(a.size() / 50)) << "the monitors show different pictures";
    EXPECT_GT(std::count_if(a.begin(), a.end(), [](int v) { return v > 8; }), int(a.size() / 2)) << "the picture is dark";
    ::kill(pid, SIGTERM);
    EXPECT_EQ(Wait(pid, 20), 0) << Err();
}

}  // namespace
}  // namespace orv::app
