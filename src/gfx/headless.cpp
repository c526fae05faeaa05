/*
 * Creates an OpenGL context that shows nothing on screen and returns it already current on the
 * calling thread, or returns text naming the step that failed. One of two create_context bodies is
 * compiled, by platform. Both set up the windowing library once through a function-local static
 * whose outcome, good or bad, is kept for later calls. The new context is then wrapped in an
 * owning object before it is made current, so a failure at that last step is cleaned up by the
 * destructor.
 */
#include "gfx/headless.hpp"

#ifdef _WIN32
#include <SDL.h>
#else
#include <epoxy/egl.h>
#endif

#include <mutex>

namespace gfx::headless {

#ifdef _WIN32
// --- Windows has no EGL: the context is a hidden window's, through SDL and WGL.

namespace {

struct HiddenWindowContext final : gl_context::Context {
  SDL_Window* window;
  SDL_GLContext context;
  HiddenWindowContext(SDL_Window* w, SDL_GLContext c) : window(w), context(c) {}
  ~HiddenWindowContext() override {
    // A context current on this thread is released first, and it goes before the window it was
    // created for.
    if (SDL_GL_GetCurrentContext() == context) SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
  }
  bool make_current() override { return SDL_GL_MakeCurrent(window, context) == 0; }
};

}  // namespace

std::variant<std::unique_ptr<gl_context::Context>, std::string> create_context() {
  static const std::string video_error = [] {
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 ? std::string() : std::string("SDL_Init failed: ") + SDL_GetError();
  }();
  if (!video_error.empty()) return video_error;
  // SDL reads these attributes when the window and context are created, so they must be set before
  // both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_Window* window = SDL_CreateWindow("quarvelle", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 16, 16,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!window) return std::string("SDL_CreateWindow failed: ") + SDL_GetError();
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) {
    // The message is copied before the window is destroyed, because a further SDL call may replace
    // it.
    std::string error = std::string("SDL_GL_CreateContext failed: ") + SDL_GetError();
    SDL_DestroyWindow(window);
    return error;
  }
  auto out = std::make_unique<HiddenWindowContext>(window, context);
  if (!out->make_current()) return std::string("SDL_GL_MakeCurrent failed: ") + SDL_GetError();
  return std::unique_ptr<gl_context::Context>(std::move(out));
}

#else
// --- Linux: EGL on Mesa's surfaceless platform.

namespace {

// eglGetError also resets the stored code, so this must run once, directly after the failing call.
// An uninitialised display gives, for example, "eglInitialize failed (EGL error 0x3001)".
std::string egl_error(const char* what) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
  return std::string(what) + " failed (EGL error " + code + ")";
}

// Either display is set and error is empty, or display is EGL_NO_DISPLAY and error holds the
// reason.
struct Display {
  EGLDisplay display = EGL_NO_DISPLAY;
  std::string error;
};

// Initialising EGL twice in one process is costly and some drivers dislike it.
const Display& display() {
  static const Display d = [] {
    Display out;
    // Asking without a display returns the client extensions, or null where EGL does not support
    // that query; null must not reach std::string.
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
  // Only the context is destroyed. The display is shared by the whole process and stays
  // initialised for later contexts.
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
  // The first extension allows make_current to pass no surfaces, the second allows
  // eglCreateContext to go without a config.
  if (extensions.find("EGL_KHR_surfaceless_context") == std::string::npos ||
      extensions.find("EGL_KHR_no_config_context") == std::string::npos)
    return std::string("EGL cannot make a context without a surface");
  // EGL starts out bound to OpenGL ES, and the binding is per thread, so it is set on each call
  // and before the context is created.
  if (!eglBindAPI(EGL_OPENGL_API)) return egl_error("eglBindAPI");
  const EGLint attrs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                          EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  EGLContext context = eglCreateContext(d.display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attrs);
  if (context == EGL_NO_CONTEXT) return egl_error("eglCreateContext");
  auto out = std::make_unique<EglContext>(d.display, context);
  // The error text is built before out is destroyed, so the destructor's own EGL calls cannot
  // overwrite the code.
  if (!out->make_current()) return egl_error("eglMakeCurrent");
  return std::unique_ptr<gl_context::Context>(std::move(out));
}

#endif

}  // namespace gfx::headless
