#include "gfx/headless.hpp"

#include <epoxy/egl.h>

#include <mutex>

namespace gfx::headless {

namespace {

std::string egl_error(const char* what) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
  return std::string(what) + " failed (EGL error " + code + ")";
}

struct Display {
  EGLDisplay display = EGL_NO_DISPLAY;
  std::string error;
};

// Initialising EGL twice in one process is costly and some drivers dislike it.
const Display& display() {
  static const Display d = [] {
    Display out;
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    std::string extensions = client ? client : "";
    if (extensions.find("EGL_MESA_platform_surfaceless") == std::string::npos ||
        extensions.find("EGL_EXT_platform_base") == std::string::npos) {
      out.error = "EGL has no surfaceless platform";
      return out;
    }
    EGLDisplay dpy = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (dpy == EGL_NO_DISPLAY) {
      out.error = egl_error("eglGetPlatformDisplayEXT");
      return out;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(dpy, &major, &minor)) {
      out.error = egl_error("eglInitialize");
      return out;
    }
    out.display = dpy;
    return out;
  }();
  return d;
}

struct EglContext final : gl_context::Context {
  EGLDisplay display;
  EGLContext context;
  EglContext(EGLDisplay d, EGLContext c) : display(d), context(c) {}
  ~EglContext() override {
    if (eglGetCurrentContext() == context) eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
  }
  bool make_current() override { return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context); }
};

}  // namespace

std::variant<std::unique_ptr<gl_context::Context>, std::string> create_context() {
  const Display& d = display();
  if (d.display == EGL_NO_DISPLAY) return d.error;
  std::string extensions = eglQueryString(d.display, EGL_EXTENSIONS);
  if (extensions.find("EGL_KHR_surfaceless_context") == std::string::npos ||
      extensions.find("EGL_KHR_no_config_context") == std::string::npos)
    return std::string("EGL cannot make a context without a surface");
  if (!eglBindAPI(EGL_OPENGL_API)) return egl_error("eglBindAPI");
  const EGLint attrs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                          EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  EGLContext context = eglCreateContext(d.display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attrs);
  if (context == EGL_NO_CONTEXT) return egl_error("eglCreateContext");
  auto out = std::make_unique<EglContext>(d.display, context);
  if (!out->make_current()) return egl_error("eglMakeCurrent");
  return std::unique_ptr<gl_context::Context>(std::move(out));
}

}  // namespace gfx::headless
