# The play controls (instruments, modes, scales, volumes, the more-sounds
# list) and the banks (the user bank and its colour file, named banks and
# the bank browser), through the window on the real core and the simulated
# device.
find_package(Qt5 5.15 REQUIRED COMPONENTS Test)
velmora_ui_test(NAME controls_test
  SOURCES ControlsTestSupport.h ControlsPlayTest.cpp ControlsScaleTest.cpp LIBS Qt5::Test)
velmora_ui_test(NAME bank_test
  SOURCES ControlsTestSupport.h BankFilesTest.cpp BankColorsTest.cpp BankNamedTest.cpp
  LIBS Qt5::Test)
