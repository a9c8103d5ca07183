// platform/gfx/gl_context.cpp
#include "platform/gfx/gl_context.h"

#include <epoxy/egl.h>

namespace orv::gfx {

// Create leaves the new context current on the calling thread, so GL calls can follow at once;
// each failing step returns an error naming that step.
Result<std::unique_ptr<EglContext>> EglContext::Create(const EglContext* share) {
    // Client extensions are queried with no display, so the surfaceless platform is checked before
    // any display is opened.
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
        return Error{"EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)"};
    EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) return Error{"EGL could not open the surfaceless display"};
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) return Error{"EGL could not be initialized"};
    if (!eglBindAPI(EGL_OPENGL_API)) {
        eglTerminate(display);
        return Error{"EGL does not offer desktop OpenGL"};
    }
    // Only a pbuffer-capable desktop OpenGL config is asked for; when none matches, the context is
    // created with no config, since it never draws to an EGL surface.
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count == 0) config = nullptr;
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    // With share, the new context joins share's group, so textures, buffers and programs made in
    // either are visible to both.
    EGLContext context =
        eglCreateContext(display, config, share ? EGLContext(share->context_) : EGL_NO_CONTEXT, contextAttribs);
    if (context == EGL_NO_CONTEXT) {
        eglTerminate(display);
        return Error{"EGL could not create an OpenGL 3.3 core context"};
    }
    std::unique_ptr<EglContext> result(new EglContext());
    result->display_ = display;
    result->context_ = context;
    if (!result->MakeCurrent()) return Error{"EGL could not make the context current"};
    return result;
}

EglContext::~EglContext() {
    if (!display_) return;
    // The context is released from the thread before it is destroyed.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_) eglDestroyContext(display_, context_);
    // The display stays initialized: other contexts of the process share it.
}

bool EglContext::MakeCurrent() {
    // No draw or read surface is bound; all drawing goes to framebuffer objects.
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
}

}  // namespace orv::gfx
