// audio/error_reporter.h
#pragma once

#include <cstdio>
#include <string_view>

namespace orv::audio {

// Where messages for the user go. The editor shows them in a message box; a running saver must
// never show one over its display, so it logs them instead.
class ErrorReporter {
public:
    virtual ~ErrorReporter() = default;
    virtual void ReportError(std::string_view text) = 0;
};

// Writes each message as one line to a stream (standard error unless told otherwise).
class LogErrorReporter final : public ErrorReporter {
public:
    explicit LogErrorReporter(std::FILE* stream = stderr) : stream_(stream) {}
    void ReportError(std::string_view text) override {
        std::fprintf(stream_, "orvane: %.*s\n", int(text.size()), text.data());
        std::fflush(stream_);
    }

private:
    std::FILE* stream_;
};

}  // namespace orv::audio
