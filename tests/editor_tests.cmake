# The control values editor: its screens in-process through the test back end, and a batch
# prepared in clusctl and run by clusrun through the launcher in a real terminal.
korvan_test(control_editor_test control_editor_test.cpp)
target_link_libraries(control_editor_test PRIVATE korvan_control_editor)
korvan_test(color_help_test color_help_test.cpp)
target_link_libraries(color_help_test PRIVATE korvan_control_editor)

add_test(NAME editor_round_trip_tmux COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/editor_round_trip_tmux.sh
  ${CMAKE_BINARY_DIR}/bin/korvan $<TARGET_FILE:make_demo_batch>)
set_tests_properties(editor_round_trip_tmux PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 240)
