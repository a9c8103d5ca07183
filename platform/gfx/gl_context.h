// platform/gfx/gl_context.h
#pragma once

#include <memory>

#include "platform/result.h"

namespace orv::gfx {

// The OpenGL 3.3 core context a GlDevice draws with. The Qt application implements it around
// its own context (shared with its windows' contexts); tools and tests use EglContext.
class GlContext {
public:
    virtual ~GlContext() = default;
    // Makes this context current on the calling thread; false when it cannot be.
    virtual bool MakeCurrent() = 0;
};

// A context without any display or window: EGL on Mesa's surfaceless platform. Everything is
// drawn into framebuffer objects.
class EglContext : public GlContext {
public:
    // Creates the context and makes it current; the error says which EGL step failed. With
    // `share` the two contexts share textures, buffers and programs, as a window's context shares
    // them with the device's.
    static Result<std::unique_ptr<EglContext>> Create(const EglContext* share = nullptr);
    ~EglContext() override;
    bool MakeCurrent() override;

private:
    EglContext() = default;
    void* display_ = nullptr;
    void* context_ = nullptr;
};

}  // namespace orv::gfx
