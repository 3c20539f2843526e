# The song browser: its list, its clicks and the links it opens.
find_package(Qt5 5.15 REQUIRED COMPONENTS Test)
velmora_ui_test(NAME ui_song_browser_test SOURCES UrlRecorder.h SongBrowserTest.cpp LIBS Qt5::Test)
