# The window's actions that no menu offers and its slots that nothing
# connects, called by name through the real core on the fakes, with the
# file dialogs answered by the tests and the message boxes by a timer.
find_package(Qt5 5.15 REQUIRED COMPONENTS Test)
velmora_ui_test(NAME actions_test
  SOURCES ControlsTestSupport.h ActionsSlotsTest.cpp ActionsFilesTest.cpp LIBS Qt5::Test)
