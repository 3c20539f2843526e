# The desktop dialogs: the sensor-node editor, the debug, analysis and about
# dialogs, the mobile bridge and the tree view.
find_package(Qt5 5.15 REQUIRED COMPONENTS Test)

foreach(group NodeView DebugDialog AboutDialog AnalyzeDialog DialogBridgeTree)
  string(REGEX REPLACE "([a-z])([A-Z])" "\\1_\\2" _name ${group})
  string(TOLOWER ${_name} _name)
  velmora_ui_test(NAME ui_${_name}_test SOURCES ${group}Test.cpp LIBS Qt5::Test)
endforeach()
