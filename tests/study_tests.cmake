korvan_test(study_flow_test study_flow_test.cpp)
target_link_libraries(study_flow_test PRIVATE korvan_study korvan_prep)
korvan_test(study_screens_test study_screens_test.cpp)
target_link_libraries(study_screens_test PRIVATE korvan_study_screens)
target_compile_definitions(study_screens_test PRIVATE KORVAN_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures")

# The study flow in a terminal: prepare run 3, run it, see and view its reports; a batch that
# would stop.
add_test(NAME study_flow_tmux COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/study_flow_tmux.sh ${CMAKE_BINARY_DIR}/bin
  ${PROJECT_SOURCE_DIR}/tools/demo/survey.csv)
set_tests_properties(study_flow_tmux PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
