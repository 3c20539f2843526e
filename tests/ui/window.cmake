# The main window on the fakes: start, form, connections, style, layout and
# lifecycle; the learn tick's thread (also under ThreadSanitizer); the
# screenshot entry under a virtual X server.
velmora_ui_test(NAME window_test
  SOURCES WindowTestSupport.h WindowStartTest.cpp WindowLayoutTest.cpp WindowLifecycleTest.cpp)
velmora_ui_test(NAME window_drawthread_test SOURCES WindowDrawThreadTest.cpp TSAN)
velmora_ui_test(NAME window_screenshot_test SOURCES WindowScreenshotTest.cpp)
if(TARGET window_screenshot_test)
  add_dependencies(window_screenshot_test velmora_screenshot)
  target_compile_definitions(window_screenshot_test PRIVATE
    VELMORA_SCREENSHOT_PROGRAM="$<TARGET_FILE:velmora_screenshot>")
endif()
