# The desktop dialogs: the sensor-node editor, the debug, analysis and about
# dialogs, the mobile bridge and the tree view.
find_package(Qt5 5.15 REQUIRED COMPONENTS Test)
velmora_ui_test(NAME ui_node_view_test SOURCES NodeViewTest.cpp LIBS Qt5::Test)
velmora_ui_test(NAME ui_debug_dialog_test SOURCES DebugDialogTest.cpp)
velmora_ui_test(NAME ui_about_dialog_test SOURCES AboutDialogTest.cpp)
velmora_ui_test(NAME ui_analyze_dialog_test SOURCES AnalyzeDialogTest.cpp)
velmora_ui_test(NAME ui_dialog_bridge_tree_test SOURCES DialogBridgeTreeTest.cpp LIBS Qt5::Test)
