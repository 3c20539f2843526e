# The hand view: its faces and fills by table, its model, input, live state
# and pixels, the view on the real core, and its screenshots.

# Under the leak checker the offscreen platform's screen, kept until the
# process ends, is named by its library, which needs full allocation stacks.
set(_hand_env "")
if(VELMORA_SANITIZER STREQUAL "address")
  set(_hand_env
    LSAN_OPTIONS=fast_unwind_on_malloc=0:suppressions=${CMAKE_CURRENT_SOURCE_DIR}/qt-offscreen-lsan.supp)
endif()

velmora_ui_test(NAME hand_faces_test SOURCES HandFacesTest.cpp ENVIRONMENT ${_hand_env})
velmora_ui_test(NAME hand_view_test
  SOURCES HandTestSupport.h HandModelTest.cpp HandInputTest.cpp HandLiveTest.cpp HandPaintTest.cpp
          HandScreenshotTest.cpp
  ENVIRONMENT ${_hand_env})
velmora_ui_test(NAME hand_core_test SOURCES HandTestSupport.h HandCoreTest.cpp ENVIRONMENT ${_hand_env})
