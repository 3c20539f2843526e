# The sound editor: its record indicator, the sample-layer widget and the
# dialog, alone and driven through the real core.
find_package(Qt5 5.15 REQUIRED COMPONENTS Test)

foreach(group RecordIndicator SamplerWidget SoundEditView SoundEditCore)
  string(REGEX REPLACE "([a-z])([A-Z])" "\\1_\\2" _name ${group})
  string(TOLOWER ${_name} _name)
  velmora_ui_test(NAME ui_${_name}_test SOURCES ${group}Test.cpp LIBS Qt5::Test)
endforeach()
