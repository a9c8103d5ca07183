// tools/orvtool/render_command.cpp
// orvtool render: plays a scene or a project headless and writes frames as PNG or video.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "aquarium/aquarium_object.h"
#include "persist/media_lookup.h"
#include "platform/file_io.h"
#include "platform/gfx/gl_context.h"
#include "platform/gfx/gl_device.h"
#include "platform/image/png_writer.h"
#include "platform/prompter.h"
#include "platform/random.h"
#include "platform/video/frame_sequence.h"
#include "platform/video/video_encoder.h"
#include "project/project.h"
#include "render/frame_routine.h"
#include "scene/device_resources.h"
#include "scene/scene_file.h"
#include "tools/orvtool/arguments.h"
#include "tools/orvtool/commands.h"
#include "tools/orvtool/json.h"
#include "tools/orvtool/object_json.h"

namespace orv::tool {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: orvtool render FILE(.x2|.p3) [--out PNG] [--video OUT.mp4|OUT.webm]\n"
    "                      [--time T | --frames N [--step DT] [--start T]] [--size WxH] [--camera N]\n"
    "                      [--seed S] [--state OUT.json]\n"
    "\n"
    "Plays a scene (.x2) or a project (.p3) without a display, as the saver shows it (no grid,\n"
    "symbols or selection), and writes what it draws:\n"
    "  --out PNG        one image; with --frames a numbered sequence: a name with one printf\n"
    "                   number (frame%04d.png), a name ending in digits (frame0000.png counts on\n"
    "                   from there) or any other name (shot.png gives shot0000.png, ...)\n"
    "  --video FILE     the frames as a video: .mp4 (H.264) or .webm (VP9), at 1/DT frames per second\n"
    "  --time T         the one frame at T seconds: the project's time (every scene's time follows\n"
    "                   the project track) or the scene's time; default 0\n"
    "  --frames N       N frames (1..100000), the first at --start (default 0), then one every\n"
    "  --step DT        DT seconds (default 1/30; at most 0.5, the longest step a clock takes)\n"
    "  --size WxH       image size (default 640x480)\n"
    "  --camera N       shows camera slot N (0..19) instead of the camera track's\n"
    "  --seed S         seeds the random numbers (particles, fish) with S (0..4294967295; default 1)\n"
    "  --state FILE     writes the special objects of the shown scene after the last frame as JSON:\n"
    "                   {\"objects\": [{\"slot\", \"name\", \"kind\", ...}]}; particles add \"liveCount\",\n"
    "                   \"emitAccumulator\", \"particles\": [{\"age\", \"position\", \"color\", \"size\"}];\n"
    "                   lens flares \"fade\", \"visible\"\n"
    "Textures and models are looked up beside the file and in \"Textures/\" and \"Objects/\" beside\n"
    "orvtool. Prints {\"file\", \"kind\", \"width\", \"height\", \"frames\", \"out\", \"video\",\n"
    "\"codec\"}; a file that cannot be read is reported with the reason and exit code 1.\n";

// The settings for one render. time holds the --time or --start value. sequence is true only when
// more than one frame is written. An unset camera leaves the camera track in charge, and an unset
// seed leaves random seeding as it is.
struct Options {
    std::string file, out, video;
    uint32_t width = 640, height = 480;
    double time = 0;
    int64_t frames = 1;
    double step = 1.0 / 30.0;
    bool sequence = false;
    std::optional<int32_t> camera;
    std::optional<uint32_t> seed;
    std::string state;
};

int UsageError(const std::string& text) { return tool::UsageError("render", text, kUsage); }

// The %c after the height matches only when more text follows, which makes sscanf return 3. So
// "640x480" passes, while "640x480px" and "640x" fail. Each side must be from 1 to 8192.
bool ParseSize(std::string_view text, uint32_t* width, uint32_t* height) {
    unsigned w = 0, h = 0;
    char tail = 0;
    if (std::sscanf(std::string(text).c_str(), "%ux%u%c", &w, &h, &tail) != 2) return false;
    if (w < 1 || h < 1 || w > 8192 || h > 8192) return false;
    *width = w, *height = h;
    return true;
}

// Uses the same trailing-text check as ParseSize, so "1.5s" fails. isfinite rejects "inf" and
// "nan", which %lf accepts.
bool ParseNumber(std::string_view text, double* value) {
    char tail = 0;
    double v = 0;
    if (std::sscanf(std::string(text).c_str(), "%lf%c", &v, &tail) != 1 || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

// Compares the last extension, dot included, ignoring case, so "Scene.X2" matches ".x2".
bool HasExtension(const std::string& path, std::string_view extension) {
    std::string ext = fs::path(path).extension().string();
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == extension;
}

// Writes the frames where the options say: PNG files, a video, or both.
class FrameSink {
public:
    // The constructor is private, so this is the only way to make a sink. It parses the numbered
    // file pattern only for a sequence and opens the encoder only with --video, at 1/step frames
    // per second (30 for the default step of 1/30). Either failure returns the error and no sink.
    static Result<std::unique_ptr<FrameSink>> Open(const Options& options) {
        auto sink = std::unique_ptr<FrameSink>(new FrameSink(options));
        if (options.sequence) {
            auto sequence = video::FrameSequence::Parse(options.out);
            if (!sequence.ok()) return sequence.error();
            sink->sequence_ = std::move(*sequence);
        }
        if (!options.video.empty()) {
            auto encoder = video::VideoEncoder::Open(options.video, options.width, options.height, 1.0 / options.step);
            if (!encoder.ok()) return encoder.error();
            sink->encoder_ = std::move(*encoder);
        }
        return sink;
    }

    // Writes the frame as a PNG, either to the --out path itself or, for a sequence, to that
    // index's path, and remembers the first PNG written. A PNG error returns before the frame
    // reaches the encoder.
    Status Write(int64_t index, const gfx::Image& image) {
        if (!options_.out.empty()) {
            std::string path = options_.out;
            if (sequence_) path = sequence_->PathOf(uint32_t(index));
            if (Status written = image::WritePng(path, image); !written.ok()) return written;
            if (first_.empty()) first_ = path;
        }
        if (encoder_) return encoder_->AddFrame(image);
        return {};
    }

    // Closes the video after the last frame. Without an encoder there is nothing to finish.
    Status Finish() { return encoder_ ? encoder_->Finish() : Status{}; }
    // Empty without a video, so the summary then prints an empty codec.
    std::string codec() const { return encoder_ ? encoder_->codecName() : std::string(); }
    const std::string& firstImage() const { return first_; }

private:
    explicit FrameSink(const Options& options) : options_(options) {}
    // Held by reference, so the Options must outlive the sink. Render's caller keeps them for the
    // whole run.
    const Options& options_;
    std::optional<video::FrameSequence> sequence_;
    std::unique_ptr<video::VideoEncoder> encoder_;
    std::string first_;
};

// What Render hands back for the summary line that RunRender prints.
struct Rendered {
    std::string kind;
    std::string codec;
    std::string firstImage;
};

// Loads the scene or project, draws options.frames frames with the saver's renderer and passes
// each back buffer to the sink. It then writes the special-object state if asked. Any failure
// returns its error, leaving rendered partly filled.
Status Render(const Options& options, Rendered* rendered) {
    const fs::path file = fs::absolute(options.file);
    if (!fs::is_regular_file(file)) return Error{options.file + ": no such file"};
    // The kind follows the extension. RunRender has already made sure it is .x2 or .p3.
    const bool isProject = HasExtension(options.file, ".p3");
    rendered->kind = isProject ? "project" : "scene";
    auto& media = persist::Media();
    media.programFolder = persist::RunningProgramFolder();
    // Textures and models are looked up beside the file, so its folder goes in with a trailing
    // slash.
    media.sceneFolder = file.parent_path().string() + "/";
    // Seeds both the process random numbers and the aquarium's own seed option before anything is
    // loaded.
    if (options.seed) {
        platform::ProcessRandom().Seed(*options.seed);
        aquarium::SharedAquariumOptions().seed = options.seed;
    }
    aquarium::AquariumObject::Register();

    // Headless: an EGL context and a device sized to the output image.
    auto context = gfx::EglContext::Create();
    if (!context.ok()) return Error{"cannot create a GL context: " + context.error().message};
    auto device = gfx::GlDevice::Create(**context, options.width, options.height);
    if (!device.ok()) return Error{"cannot create the device: " + device.error().message};
    gfx::Device& d = **device;

    // Messages (textures or models that cannot be read) are written to stderr as plain lines;
    // the resources and the project go before the device does.
    platform::ScriptedPrompter messages(&std::cerr);
    scene::DeviceResources resources(messages);
    (void)resources.DeviceCreated(d);
    // A project object is made in both modes. A lone scene is loaded into its current scene.
    project::Project project(resources, messages);
    if (isProject) {
        if (Status loaded = project.LoadProject(file.string()); !loaded.ok()) return loaded;
        // Sets the starting time first, then plays the clock in its own mode, so the first frame
        // shows --time or --start.
        project.SetProjectTime(options.time);
        project.clock.Play(anim::PlayMode(project.clock.mode));
    } else {
        scene::Scene& scene = project.current();
        if (Status loaded = scene::LoadScene(scene, file.string()); !loaded.ok()) return loaded;
        // The same for a lone scene, using its own clock.
        scene.clock().SetTime(options.time);
        scene.clock().Play(anim::PlayMode(scene.clock().mode));
    }
    // A pinned camera must exist in the scene being shown. This is checked before any frame is
    // drawn.
    if (options.camera && !project.current().camera(*options.camera)) {
        return Error{options.file + ": camera slot " + std::to_string(*options.camera) + " is empty"};
    }

    // Seeded again after loading, so the first frame starts from the seed's random state whatever
    // happened since the first seeding.
    if (options.seed) platform::ProcessRandom().Seed(*options.seed);
    render::FrameRoutine routine(d, resources, messages, render::RunMode::Saver);
    // A project ticks its scene track on every frame. A lone scene has no project track to tick.
    routine.ticking = isProject ? render::ProjectTicking::EveryFrame : render::ProjectTicking::Never;
    // An empty optional leaves the camera track in charge.
    routine.renderer().PinCamera(options.camera);

    // Opened only after loading and the camera check, so those errors are reported first.
    auto sink = FrameSink::Open(options);
    if (!sink.ok()) return sink.error();
    // The carriage-return progress line is written only when stderr is a terminal and there is
    // more than one frame, which keeps redirected logs free of it.
    const bool progress = options.frames > 1 && isatty(STDERR_FILENO);
    for (int64_t i = 0; i < options.frames; ++i) {
        if (!isProject) {
            // A scene alone has no project tick to start its clock on the first frame.
            scene::Scene& scene = project.current();
            if (scene.clock().direction == 0 && i == 0) scene.clock().Play(anim::PlayMode(scene.clock().mode));
        }
        // The time passed is i * step. For example, frame 3 at the default step gets 3/30 = 0.1
        // seconds.
        routine.DrawFrame(project, double(i) * options.step);
        // The back buffer is read right after each frame is drawn, so the sink gets exactly that
        // frame.
        if (Status written = (*sink)->Write(i, d.ReadBackBuffer()); !written.ok()) return written;
        if (progress) std::fprintf(stderr, "\rframe %lld of %lld", static_cast<long long>(i + 1), static_cast<long long>(options.frames));
    }
    if (progress) std::fprintf(stderr, "\n");
    // A video is complete only after Finish, and a failure there fails the whole render.
    if (Status finished = (*sink)->Finish(); !finished.ok()) return finished;
    if (!options.state.empty()) {
        // The state comes from the scene shown after the last frame and is written as the bytes of
        // the JSON text plus a newline.
        const std::string json = SpecialObjectStateJson(project.current()) + "\n";
        const auto* bytes = reinterpret_cast<const uint8_t*>(json.data());
        if (Status written = platform::WriteWholeFile(options.state, {bytes, json.size()}); !written.ok())
            return Error{options.state + ": cannot write the state: " + written.error().message};
    }
    rendered->codec = (*sink)->codec();
    rendered->firstImage = (*sink)->firstImage();
    return {};
}

}  // namespace

int RunRender(std::span<const std::string_view> args) {
    Options options;
    // Records which of --time, --frames and --start were given, for the conflict check after the
    // loop.
    bool timeGiven = false, framesGiven = false, startGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("%s", kUsage);
            return 0;
        }
        if (arg == "--out" || arg == "--video" || arg == "--size" || arg == "--time" || arg == "--frames" ||
            arg == "--step" || arg == "--start" || arg == "--camera" || arg == "--seed" || arg == "--state") {
            if (i + 1 >= args.size()) return UsageError(std::string(arg) + " needs a value");
            const std::string_view value = args[++i];
            // Built before the value is checked, so each branch below can append its own allowed
            // range.
            const std::string bad = "bad value '" + std::string(value) + "' for " + std::string(arg);
            double number = 0;
            if (arg == "--out") {
                options.out = value;
            } else if (arg == "--video") {
                options.video = value;
            } else if (arg == "--state") {
                options.state = value;
            } else if (arg == "--size") {
                if (!ParseSize(value, &options.width, &options.height))
                    return UsageError("bad size '" + std::string(value) + "' (expected WxH, 1..8192)");
            } else if (!ParseNumber(value, &number)) {
                return UsageError(bad);
            } else if (arg == "--time" || arg == "--start") {
                if (number < 0) return UsageError(bad + " (a time is 0 or more seconds)");
                // --time and --start both set the first frame's time. The check after the loop
                // rejects --time together with --start or --frames.
                options.time = number;
                (arg == "--time" ? timeGiven : startGiven) = true;
            } else if (arg == "--frames") {
                // Whole numbers only, so "2.5" fails the floor test.
                if (number < 1 || number > 100000 || number != std::floor(number))
                    return UsageError(bad + " (1..100000 frames)");
                options.frames = int64_t(number);
                framesGiven = true;
            } else if (arg == "--step") {
                // More than 0 and at most 0.5 seconds, for example 0.04 for 25 frames a second.
                if (!(number > 0 && number <= 0.5)) return UsageError(bad + " (more than 0, at most 0.5 seconds)");
                options.step = number;
            } else if (arg == "--seed") {
                if (number < 0 || number > 4294967295.0 || number != std::floor(number))
                    return UsageError(bad + " (a whole number 0..4294967295)");
                options.seed = uint32_t(number);
            } else {
                if (number < 0 || number > 19 || number != std::floor(number)) return UsageError(bad + " (a camera slot 0..19)");
                options.camera = int32_t(number);
            }
            continue;
        }
        // Any other argument is offered to TakeFile as the file, and the problem text it returns
        // becomes a usage error.
        if (auto problem = TakeFile(arg, options.file)) return UsageError(*problem);
    }
    if (options.file.empty()) return UsageError("no file given");
    if (!HasExtension(options.file, ".x2") && !HasExtension(options.file, ".p3"))
        return UsageError("'" + options.file + "' is neither a scene (.x2) nor a project (.p3)");
    if (options.out.empty() && options.video.empty()) return UsageError("no --out or --video file given");
    if (timeGiven && (framesGiven || startGiven)) return UsageError("--time draws one frame: use --start with --frames");
    // With --frames 1, or no --frames at all, the image goes to --out exactly as named rather than
    // as a numbered sequence.
    options.sequence = framesGiven && options.frames > 1;
    if (!options.video.empty() && !HasExtension(options.video, ".mp4") && !HasExtension(options.video, ".webm"))
        return UsageError("'" + options.video + "' is not an .mp4 or .webm file");

    Rendered rendered;
    if (Status status = Render(options, &rendered); !status.ok()) return Failure(status.error().message);
    std::string out = "{\"file\": ";
    Quoted(out, options.file);
    out += ", \"kind\": ";
    Quoted(out, rendered.kind);
    out += ", \"width\": " + std::to_string(options.width) + ", \"height\": " + std::to_string(options.height);
    out += ", \"frames\": " + std::to_string(options.frames) + ", \"out\": ";
    // For a sequence, the summary names the first numbered PNG actually written, not the pattern.
    Quoted(out, options.sequence ? rendered.firstImage : options.out);
    out += ", \"video\": ";
    Quoted(out, options.video);
    out += ", \"codec\": ";
    Quoted(out, rendered.codec);
    out += "}";
    std::printf("%s\n", out.c_str());
    return 0;
}

}  // namespace orv::tool
