# Songs and band mode through the window on the real core, the simulated
# device and the built-in songs: band entry, the song browser's clicks, the
# learn selector, the stems, the band transpose, the learn display and the
# band-mode screenshot.
find_package(Qt5 5.15 REQUIRED COMPONENTS Test)
velmora_ui_test(NAME band_test
  SOURCES ControlsTestSupport.h BandTestSupport.h UrlRecorder.h BandSongTest.cpp BandStemsTest.cpp BandScreenshotTest.cpp
  LIBS Qt5::Test)
velmora_ui_test(NAME learn_display_test
  SOURCES ControlsTestSupport.h BandTestSupport.h LearnDisplayTest.cpp LIBS Qt5::Test)
