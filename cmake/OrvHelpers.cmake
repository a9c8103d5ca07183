# Helpers that keep each layer's CMakeLists short.

# orv_library(NAME SOURCES ... [DEPS ...])
# One static library per layer, included from the project root (#include "persist/block_store.h").
function(orv_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    if(ARG_SOURCES)
        add_library(${name} STATIC ${ARG_SOURCES})
        target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    endif()
endfunction()

# orv_test(NAME SOURCES ... [DEPS ...] [LABEL unit|gl|ui])
# A GoogleTest executable registered with CTest. Tests labelled `ui` run inside `xvfb-run -a`,
# so the whole suite runs in one CTest call on a machine without a display.
function(orv_test name)
    cmake_parse_arguments(ARG "" "LABEL" "SOURCES;DEPS" ${ARGN})
    if(NOT ARG_LABEL)
        set(ARG_LABEL unit)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
    target_compile_definitions(${name} PRIVATE ORV_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
    if(ARG_LABEL STREQUAL "ui")
        find_program(XVFB_RUN xvfb-run REQUIRED)
        # -noreset: the server would otherwise reset each time its last client goes (a program the
        # test started and ended), refusing connections made at that moment.
        add_test(NAME ${name} COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x1024x24 -noreset" $<TARGET_FILE:${name}>)
    else()
        add_test(NAME ${name} COMMAND ${name})
    endif()
    set_tests_properties(${name} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 300)
    # Tests that drive Mesa or Qt run without leak checking: the drivers leak at exit from
    # libraries they have already unloaded, and LeakSanitizer's tracer can crash while llvmpipe's
    # threads wind down, failing a run whose tests all passed. Address and undefined-behaviour
    # checks stay on; leaks in our own code are caught by the unit tests.
    set(quietLeaks "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1")
    if(ARG_LABEL STREQUAL "gl")
        # Headless rendering through Mesa's software rasterizer.
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "LIBGL_ALWAYS_SOFTWARE=1;EGL_PLATFORM=surfaceless;${quietLeaks}")
    elseif(ARG_LABEL STREQUAL "ui")
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "${quietLeaks}")
    endif()
endfunction()

# orv_fuzz(NAME SOURCES ... DEPS ... CORPUS dir)
# The fuzz entry point LLVMFuzzerTestOneInput is linked twice: into a replay driver that CTest
# runs over the seed corpus (label `fuzz-replay`, meaningful under ORV_SANITIZE), and, with clang
# and ORV_FUZZ, into a real libFuzzer binary.
function(orv_fuzz name)
    cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;DEPS" ${ARGN})
    add_executable(${name}_replay ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    target_link_libraries(${name}_replay PRIVATE ${ARG_DEPS})
    add_test(NAME ${name}_replay COMMAND ${name}_replay ${ARG_CORPUS})
    set_tests_properties(${name}_replay PROPERTIES LABELS fuzz-replay TIMEOUT 300)
    if(ORV_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        add_executable(${name} ${ARG_SOURCES})
        target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
        target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
        target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    endif()
endfunction()
