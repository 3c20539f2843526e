# The main window on the fakes: start, form, connections, style, layout and
# lifecycle; the learn tick's thread (also under ThreadSanitizer); the
# screenshot entry under a virtual X server.

# Under the leak checker the screenshot entry runs on X with Mesa's software
# OpenGL, whose own leaks are suppressed (the offscreen platform's screen is
# left out for every interface test by velmora_ui_test).
set(_window_child_lsan "")
if(VELMORA_SANITIZER STREQUAL "address")
  set(_window_child_lsan
    "intercept_strndup=0:fast_unwind_on_malloc=0:suppressions=${PROJECT_SOURCE_DIR}/cmake/mesa-lsan.supp")
endif()

velmora_ui_test(NAME window_test
  SOURCES WindowTestSupport.h WindowLayoutCheck.h WindowStartTest.cpp WindowLayoutTest.cpp WindowLifecycleTest.cpp)
velmora_ui_test(NAME window_drawthread_test SOURCES WindowDrawThreadTest.cpp TSAN)
velmora_ui_test(NAME window_screenshot_test SOURCES WindowScreenshotTest.cpp)
if(TARGET window_screenshot_test)
  add_dependencies(window_screenshot_test velmora_screenshot)
  target_compile_definitions(window_screenshot_test PRIVATE
    VELMORA_SCREENSHOT_PROGRAM="$<TARGET_FILE:velmora_screenshot>"
    VELMORA_SCREENSHOT_LSAN_OPTIONS="${_window_child_lsan}")
endif()
