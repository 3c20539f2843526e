# The sound editor: its record indicator, the sample-layer widget and the
# dialog, alone and driven through the real core.
find_package(Qt5 5.15 REQUIRED COMPONENTS Test)
velmora_ui_test(NAME ui_record_indicator_test SOURCES RecordIndicatorTest.cpp LIBS Qt5::Test)
velmora_ui_test(NAME ui_sampler_widget_test SOURCES SamplerWidgetTest.cpp LIBS Qt5::Test)
velmora_ui_test(NAME ui_sound_edit_core_test SOURCES SoundEditCoreTest.cpp LIBS Qt5::Test)
velmora_ui_test(NAME ui_sound_edit_view_test SOURCES SoundEditViewTest.cpp LIBS Qt5::Test)
