# The desktop dialogs: the sensor-node editor, the debug, analysis and about
# dialogs, the mobile bridge and the tree view.
find_package(Qt5 5.15 REQUIRED COMPONENTS Test)

# Under the leak checker the offscreen platform's screen, kept until the
# process ends, is named by its library, which needs full allocation stacks.
set(_dialogs_env "")
if(VELMORA_SANITIZER STREQUAL "address")
  set(_dialogs_env
    LSAN_OPTIONS=fast_unwind_on_malloc=0:suppressions=${CMAKE_CURRENT_SOURCE_DIR}/qt-offscreen-lsan.supp)
endif()

foreach(group NodeView DebugDialog AboutDialog AnalyzeDialog DialogBridgeTree)
  string(REGEX REPLACE "([a-z])([A-Z])" "\\1_\\2" _name ${group})
  string(TOLOWER ${_name} _name)
  velmora_ui_test(NAME ui_${_name}_test SOURCES ${group}Test.cpp LIBS Qt5::Test ENVIRONMENT ${_dialogs_env})
endforeach()
