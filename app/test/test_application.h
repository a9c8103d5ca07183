// app/test/test_application.h
#pragma once

namespace orv::app::test {

// The one Qt application of a test program (QApplication, or QGuiApplication for tests without
// widgets), made on first use and kept for the program's life: Qt allows one per process.
template <class Application>
Application& TestApplication() {
    static int argc = 1;
    static char name[] = "orv_test";
    static char* argv[] = {name, nullptr};
    static Application* app = new Application(argc, argv);
    return *app;
}

}  // namespace orv::app::test
