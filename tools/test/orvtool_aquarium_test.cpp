// tools/test/orvtool_aquarium_test.cpp
// orvtool aquarium over the generated tank: start-up phases, fish selection, light and fog from
// the presets, water switched off, alternation, replay by seed, and hostile settings.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_io.h"

namespace {

namespace fs = std::filesystem;
// The aquarium project used by every test here is the generated one under the media folder.
const fs::path kAquarium = fs::path(ORV_MEDIA_DIR) / "aquarium";
const std::string kProject = (kAquarium / "aquarium.p3").string();

// exitCode stays -1 unless the run below sets it.
struct Outcome {
    int exitCode = -1;
    std::string out, err;
};

// Runs orvtool through the shell with stdout read from a pipe and stderr sent to a temporary file
// named by process id. A child that did not exit normally is given exit code 128, and the stderr
// file is removed afterwards.
Outcome Orvtool(const std::string& args) {
    const fs::path errFile = fs::temp_directory_path() / ("orvtool_aquarium_" + std::to_string(::getpid()) + ".txt");
    const std::string command = std::string(ORVTOOL) + " " + args + " 2>" + errFile.string();
    FILE* pipe = ::popen(command.c_str(), "r");
    Outcome run;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    if (const auto err = orv::platform::ReadWholeFile(errFile)) run.err.assign(err->begin(), err->end());
    fs::remove(errFile);
    return run;
}

// Runs the aquarium command on the project and expects exit code 0, reporting stderr otherwise. It
// returns stdout.
std::string Aquarium(const std::string& args) {
    const Outcome run = Orvtool("aquarium " + kProject + " " + args);
    EXPECT_EQ(run.exitCode, 0) << args << "\n" << run.err;
    return run.out;
}

// Builds the --settings argument for the preset file ssconf2_NAME.bin in the aquarium folder.
std::string Settings(const char* name) { return "--settings " + (kAquarium / (std::string("ssconf2_") + name + ".bin")).string(); }

// The numbers of the JSON array after `"key": ` (the first such key from `from`).
std::vector<double> Numbers(const std::string& json, const std::string& key, size_t from = 0) {
    std::vector<double> out;
    size_t at = json.find("\"" + key + "\": ", from);
    if (at == std::string::npos) return out;
    // The extra 4 characters skip the two quotes, the colon and the space around the key.
    at += key.size() + 4;
    const bool array = json[at] == '[';
    const char* p = json.c_str() + at + (array ? 1 : 0);
    for (;;) {
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        // strtod skips leading spaces, so ", 0.5" parses. Parsing stops at the first non-number,
        // which makes "[]" yield nothing and a non-array value such as "limit1": 90000 yield one
        // number.
        if (end == p) break;
        out.push_back(v);
        if (!array || *end != ',') break;
        p = end + 1;
    }
    return out;
}
double Number(const std::string& json, const std::string& key, size_t from = 0) {
    const auto v = Numbers(json, key, from);
    // -12345 stands in for a missing key, so comparisons against expected values fail.
    return v.empty() ? -12345 : v.front();
}
size_t Count(const std::string& json, const std::string& text) {
    size_t n = 0;
    // The search resumes one character after each match, so overlapping occurrences are counted
    // too.
    for (size_t at = json.find(text); at != std::string::npos; at = json.find(text, at + 1)) ++n;
    return n;
}

TEST(OrvtoolAquarium, PhasesEndAfterTheFirstTwoFrames) {
    // One frame leaves the phase at "created", two at "started", and from the third frame it is
    // "off".
    EXPECT_NE(Aquarium("--frames 1 --seed 1").find("\"exclusivePhase\": \"created\""), std::string::npos);
    EXPECT_NE(Aquarium("--frames 2 --seed 1").find("\"exclusivePhase\": \"started\""), std::string::npos);
    const std::string json = Aquarium("--frames 3 --seed 1");
    EXPECT_NE(json.find("\"exclusivePhase\": \"off\""), std::string::npos);
    EXPECT_GT(Number(json, "swimClock"), 0);
}

TEST(OrvtoolAquarium, SelectionGivesItsFish) {
    std::string json = Aquarium("--seed 7");
    EXPECT_EQ(Count(json, "\"framesFound\""), 4u);
    EXPECT_EQ(json.find("\"species\": {\"1\""), std::string::npos);
    EXPECT_EQ(Count(Aquarium("--seed 7 " + Settings("zeros")), "\"framesFound\""), 4u);
    // A repeated index adds fish of the same species, so 4,4,7 gives two of species 4 and one of
    // species 7.
    EXPECT_NE(Aquarium("--selection 4,4,7").find("\"species\": {\"4\": 2, \"7\": 1}"), std::string::npos);
    const Outcome indices = Orvtool("aquarium " + kProject + " " + Settings("indices"));
    EXPECT_NE(indices.out.find("\"species\": {\"5\": 1}"), std::string::npos) << indices.out;
    // The indices preset names three fish that are not found; each one is counted in "notFound"
    // and reported on stderr.
    EXPECT_EQ(Number(indices.out, "notFound"), 3);
    EXPECT_EQ(Count(indices.err, "Fish Not found"), 3u);
    json = Aquarium("--all-species");
    EXPECT_EQ(Count(json, "\"framesFound\""), 28u);
    EXPECT_EQ(Number(json, "modelsLoaded"), 11);
    EXPECT_EQ(Count(json, "\"framesFound\": 36"), 26u);
    EXPECT_EQ(Count(json, "\"framesFound\": 30"), 2u);
    EXPECT_EQ(Count(json, "\"textureId\": 0"), 0u);
    EXPECT_EQ(Count(Aquarium("--count 40 --seed 3"), "\"framesFound\""), 40u);
}

TEST(OrvtoolAquarium, LightAndFogFollowThePreset) {
    std::string json = Aquarium("--frames 3 " + Settings("dim"));
    const auto light = Numbers(json, "light");
    ASSERT_EQ(light.size(), 4u);
    for (double c : light) EXPECT_NEAR(c, 0.17, 1e-6);  // white at 17 %
    for (double c : Numbers(json, "light1Diffuse")) EXPECT_NEAR(c, 17.0, 1e-4);
    // The fog end is searched from the "fog" key, because other objects also have an "end" key:
    // 750 - 0.75 * 300 = 525.
    EXPECT_NEAR(Number(json, "end", json.find("\"fog\"")), 750 - 0.75 * 300, 1e-4);  // visibility 0.25
    json = Aquarium("--frames 3");
    EXPECT_NEAR(Numbers(json, "light")[0], 0.9, 1e-6);  // intensity 0.45: c = 0.9
}

TEST(OrvtoolAquarium, WaterOffMovesTheCausticsAndSwitchesMaterialsOff) {
    const std::string json = Aquarium("--frames 3 " + Settings("nowater"));
    for (const char* name : {"\"water\"", "\"water2\"", "\"Ripple\"", "\"Boubles1\"", "\"more boubles\""})
        EXPECT_NE(json.find(name, json.find("switchedOff")), std::string::npos) << name;
    const size_t t1 = json.find("\"tcaust1\"");
    // The position and scale are read from the first such keys after "tcaust1".
    const auto position = Numbers(json, "position", t1);
    ASSERT_EQ(position.size(), 3u);
    EXPECT_NEAR(position[0], 26.3795, 1e-4);
    EXPECT_NEAR(position[1], 25.0, 1e-4);
    EXPECT_NEAR(position[2], 67.6827, 1e-4);
    const auto scale = Numbers(json, "scale", t1);
    EXPECT_NEAR(scale[1], 1.9, 1e-6);
    EXPECT_NE(Aquarium("--frames 3").find("\"switchedOff\": []"), std::string::npos);
}

TEST(OrvtoolAquarium, AlternatesAndReturnsOnActivity) {
    EXPECT_EQ(Number(Aquarium(Settings("fadeon0")), "limit1"), 90000);
    // Half-second frames: the alternate preset starts at 300 s.
    std::string json = Aquarium("--step 0.5 --frames 600 " + Settings("bright9"));
    EXPECT_EQ(Number(json, "alternating"), 0);
    json = Aquarium("--step 0.5 --frames 602 " + Settings("bright9"));
    EXPECT_EQ(Number(json, "alternating"), 1);
    // An activity event at 303 ends the alternation.
    json = Aquarium("--step 0.5 --frames 609 --event 303:activity " + Settings("bright9"));
    EXPECT_EQ(Number(json, "alternating"), 0);
    EXPECT_EQ(Number(json, "running"), 0);
    EXPECT_EQ(Number(json, "current"), 1);
}

TEST(OrvtoolAquarium, ASeedReplaysTheRunAndTracesArePrefixes) {
    const fs::path dir = fs::temp_directory_path() / ("orvtool_aquarium_trace_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The same seed must give the same stdout with or without --trace.
    const std::string a = Aquarium("--frames 100 --seed 5 --trace " + (dir / "a.jsonl").string());
    const std::string b = Aquarium("--frames 200 --seed 5 --trace " + (dir / "b.jsonl").string());
    EXPECT_EQ(a, Aquarium("--frames 100 --seed 5"));
    const auto ta = orv::platform::ReadWholeFile(dir / "a.jsonl");
    const auto tb = orv::platform::ReadWholeFile(dir / "b.jsonl");
    ASSERT_TRUE(ta.ok() && tb.ok());
    ASSERT_LT(ta->size(), tb->size());
    EXPECT_TRUE(std::equal(ta->begin(), ta->end(), tb->begin()));
    // The shorter run's trace must be a byte prefix of the longer one and hold one line per frame,
    // 100 in all.
    EXPECT_EQ(std::count(ta->begin(), ta->end(), '\n'), 100);
    fs::remove_all(dir);
}

TEST(OrvtoolAquarium, HostileSettingsRunCleanAndBadArgumentsAreRefused) {
    // Each hostile preset must still run to completion, reaching the "off" phase.
    for (const auto& [name, frames] : {std::pair{"nan", 1000}, {"short", 200}, {"zeros", 200}}) {
        SCOPED_TRACE(name);
        const std::string json = Aquarium("--frames " + std::to_string(frames) + " --step 0.05 --seed 2 " + Settings(name));
        EXPECT_NE(json.find("\"exclusivePhase\": \"off\""), std::string::npos);
    }
    // Bad option values exit with 2, while a missing file or a project without an aquarium exits
    // with 1 and a message on stderr.
    EXPECT_EQ(Orvtool("aquarium " + kProject + " --tank 0,1,2").exitCode, 2);
    EXPECT_EQ(Orvtool("aquarium " + kProject + " --event 3:x").exitCode, 2);
    const Outcome none = Orvtool("aquarium " + (kAquarium / "missing.p3").string());
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.err.find("missing.p3"), std::string::npos);
    const std::string demo = (fs::path(ORV_MEDIA_DIR) / "demo" / "intro.x2").string();
    const Outcome noAquarium = Orvtool("aquarium " + demo);
    EXPECT_EQ(noAquarium.exitCode, 1);
    EXPECT_NE(noAquarium.err.find("no aquarium"), std::string::npos);
}

}  // namespace
