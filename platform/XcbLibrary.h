#pragma once

// libxcb, looked up at run time: the xcb platform plugin links it, so it is
// in the process whenever the program runs on X11, and the program gains no
// link-time dependency of its own.

namespace platform {

enum class XcbLoad {
    IfNeeded,     // load libxcb if nothing has yet
    OnlyIfLoaded, // find it only where the xcb plugin has loaded it
};

// libxcb's handle (as dlopen gives it), or null when it is not there.
void* OpenXcbLibrary(XcbLoad load);
// Gives the handle back (dlclose).
void CloseXcbLibrary(void* library);

// The entry point `name` of libxcb, as the function pointer type F, or null.
void* XcbSymbol(void* library, const char* name);
template <class F> F XcbFunction(void* library, const char* name) {
    return reinterpret_cast<F>(XcbSymbol(library, name));
}

} // namespace platform
