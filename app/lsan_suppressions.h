// app/lsan_suppressions.h
#pragma once

// Keeps the GL drivers loaded now (the DRI modules) until the process ends. A driver is unloaded
// when its last context goes, before the leak check runs, and what it kept could then not be
// named by the suppressions. Call it once a GL context exists.
void KeepGlDriversLoaded();
