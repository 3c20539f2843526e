# The hand view: its faces and fills by table, its model, input, live state
# and pixels, the view on the real core, and its screenshots.

velmora_ui_test(NAME hand_faces_test SOURCES HandFacesTest.cpp)
velmora_ui_test(NAME hand_view_test
  SOURCES HandTestSupport.h HandModelTest.cpp HandInputTest.cpp HandLiveTest.cpp HandPaintTest.cpp
          HandScreenshotTest.cpp)
velmora_ui_test(NAME hand_core_test SOURCES HandTestSupport.h HandCoreTest.cpp)
