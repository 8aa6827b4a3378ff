/*
 * Reaches libxcb through the dynamic loader; every successful open, RTLD_NOLOAD included, adds a
 * reference that one CloseXcbLibrary call drops.
 */
#include "XcbLibrary.h"

#include <dlfcn.h>

namespace platform {

void* OpenXcbLibrary(XcbLoad load) {
    const int mode = load == XcbLoad::IfNeeded ? RTLD_LAZY | RTLD_LOCAL : RTLD_LAZY | RTLD_NOLOAD;
    return dlopen("libxcb.so.1", mode);
}

void CloseXcbLibrary(void* library) {
    if (library)
        dlclose(library);
}

void* XcbSymbol(void* library, const char* name) {
    return library ? dlsym(library, name) : nullptr;
}

} // namespace platform
