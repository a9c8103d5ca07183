// app/lsan_suppressions.cpp: allocations that system libraries keep for the life of the process
// (D-Bus, fontconfig, the GL driver); linked into the Qt programs so leak checks see only ours.
#include <dlfcn.h>
#include <link.h>

#include <cstring>

#include "app/lsan_suppressions.h"

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n"
           "leak:libfontconfig.so\n"
           "leak:libGLX_mesa.so\n"
           "leak:swrast_dri.so\n"
           "leak:libLLVM\n"
           "leak:libxcb\n"
           "leak:libubsan.so\n";
}

namespace {

int KeepDriver(dl_phdr_info* info, size_t, void*) {
    if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

}  // namespace

void KeepGlDriversLoaded() { dl_iterate_phdr(KeepDriver, nullptr); }
