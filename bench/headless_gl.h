// bench/headless_gl.h
// The headless GL context the GPU benchmarks draw on; a benchmark without one cannot run.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/gfx/gl_context.h"

namespace orv::bench {

// A new headless context, made current; exits the process with a message when none can be made.
inline std::unique_ptr<gfx::EglContext> HeadlessContextOrExit() {
    auto made = gfx::EglContext::Create();
    if (!made.ok()) {
        std::fprintf(stderr, "no headless GL context: %s\n", made.error().message.c_str());
        std::exit(1);
    }
    std::unique_ptr<gfx::EglContext> context = std::move(*made);
    context->MakeCurrent();
    return context;
}

}  // namespace orv::bench
