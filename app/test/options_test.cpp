// app/test/options_test.cpp
#include "app/options.h"

#include <gtest/gtest.h>

namespace orv::app {
namespace {

// Flags and the positional file may come in any order.
TEST(ParseOptions, AcceptsTheDocumentedOptions) {
    const Result<Options> o =
        ParseOptions({"--no-dialogs", "--stats", "demo.p3", "--fullscreen", "--scene-color=ff3366cc", "--device=0,1"});
    ASSERT_TRUE(o) << o.error().message;
    EXPECT_EQ(o->file, "demo.p3");
    EXPECT_TRUE(o->noDialogs && o->stats && o->fullscreen);
    EXPECT_EQ(o->sceneColor, 0xff3366ccu);
    EXPECT_EQ(o->device, std::make_pair(0u, 1u));
    // --script accepts its value either as the next argument or after '='. Either form also sets
    // noDialogs.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--script", "run.txt", "demo.p3"},
                                                 std::vector<std::string>{"demo.p3", "--script=run.txt"}}) {
        const Result<Options> scripted = ParseOptions(args);
        ASSERT_TRUE(scripted) << scripted.error().message;
        EXPECT_EQ(scripted->script, "run.txt");
        EXPECT_EQ(scripted->file, "demo.p3");
        EXPECT_TRUE(scripted->noDialogs);
    }
    // --help and --version parse without a file.
    EXPECT_TRUE(ParseOptions({"--help"})->help);
    EXPECT_TRUE(ParseOptions({"--version"})->version);
}

// Each rejected input must be quoted in the error message so the user sees which argument failed.
TEST(ParseOptions, BadArgumentsAreNamed) {
    struct Case {
        std::vector<std::string> args;
        const char* mentions;
    };
    // The cases cover: too few hex digits, a non-hex digit, a device without a comma, non-numeric
    // device parts, a number too large, a second positional file, and --script with no value or an
    // empty one.
    const Case cases[] = {
        {{"--frobnicate"}, "--frobnicate"},
        {{"--scene-color=12345"}, "12345"},
        {{"--scene-color=ff3366cg"}, "ff3366cg"},
        {{"--device=1"}, "'1'"},
        {{"--device=a,b"}, "a,b"},
        {{"--device=0,99999999999"}, "99999999999"},
        {{"one.x2", "two.p3"}, "two.p3"},
        {{"--script"}, "--script"},
        {{"--script="}, "--script"},
    };
    for (const Case& c : cases) {
        const Result<Options> o = ParseOptions(c.args);
        // The first argument is printed to show which case unexpectedly parsed.
        ASSERT_FALSE(o) << c.args[0];
        EXPECT_NE(o.error().message.find(c.mentions), std::string::npos) << o.error().message;
    }
}

}  // namespace
}  // namespace orv::app
