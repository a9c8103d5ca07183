// app/lsan_suppressions.cpp: allocations that system libraries keep for the life of the process
// (D-Bus, fontconfig, the GL driver); linked into the Qt programs so leak checks see only ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n"
           "leak:libfontconfig.so\n"
           "leak:libGLX_mesa.so\n"
           "leak:swrast_dri.so\n"
           "leak:libLLVM\n"
           "leak:libxcb\n"
           "leak:libubsan.so\n";
}
