# Tests of the companion programs that prepare a run's data file and labels file.
korvan_test(prep_reading_test prep_reading_test.cpp)
target_link_libraries(prep_reading_test PRIVATE korvan_prep)
korvan_test(prep_data_test prep_data_test.cpp)
target_link_libraries(prep_data_test PRIVATE korvan_prep)
korvan_test(prep_form_test prep_form_test.cpp)
target_link_libraries(prep_form_test PRIVATE korvan_prep_screens)
korvan_test(cluslab_test cluslab_test.cpp)
target_link_libraries(cluslab_test PRIVATE korvan_prep_screens)

# The command lines headless, then the launcher's options 3, 2 and 4 on the demo survey in tmux.
add_test(NAME prep_tmux COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/prep_tmux.sh ${CMAKE_BINARY_DIR}/bin
  ${PROJECT_SOURCE_DIR}/tools/demo/survey.csv)
set_tests_properties(prep_tmux PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)

# A run's data file and labels file replaced as one pair, the writer stopped after each step.
korvan_test(file_pair_test file_pair_test.cpp)
target_link_libraries(file_pair_test PRIVATE korvan_prep_screens)

# Survey files of SPSS, Stata and SAS through clusprep, clusprof, the merge and the picker.
korvan_test(stat_survey_test stat_survey_test.cpp)
target_link_libraries(stat_survey_test PRIVATE korvan_analysis_screens korvan_prep_screens)
target_compile_definitions(stat_survey_test PRIVATE KORVAN_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures")
# The SPSS fixture through the command lines, then the launcher's options 3, 4 and 5 in tmux.
add_test(NAME stat_survey_tmux COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/stat_survey_tmux.sh ${CMAKE_BINARY_DIR}/bin
  ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/stat)
set_tests_properties(stat_survey_tmux PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)

# clusprep under a limit on its address space, in child processes.
korvan_test(companion_memory_test companion_memory_test.cpp)
target_compile_definitions(companion_memory_test PRIVATE KORVAN_BIN="${CMAKE_BINARY_DIR}/bin")
add_dependencies(companion_memory_test clusprep)

# Respondent weights in: the weights file, clusprep's weight column and what it leaves out.
korvan_test(respondent_weights_test respondent_weights_test.cpp)
target_link_libraries(respondent_weights_test PRIVATE korvan_prep)
