# Tests of the companion programs that look further at a run's solutions: clustab and clusprof
# in-process with the console's test back end, and the menu's options 4, 5 and 6 under tmux.
korvan_test(clustab_test clustab_test.cpp)
target_link_libraries(clustab_test PRIVATE korvan_analysis_screens)
korvan_test(survey_merge_test survey_merge_test.cpp)
target_link_libraries(survey_merge_test PRIVATE korvan_analysis)
korvan_test(clusprof_test clusprof_test.cpp)
target_link_libraries(clusprof_test PRIVATE korvan_analysis_screens)
target_compile_definitions(clusprof_test PRIVATE KORVAN_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures")
# clusprof on a run prepared with respondent weights.
korvan_test(weighted_profile_test weighted_profile_test.cpp)
target_link_libraries(weighted_profile_test PRIVATE korvan_analysis_screens)

# The command lines headless, then the launcher's options 4, 6 and 5 on the demo survey in tmux.
add_test(NAME analysis_tmux COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/analysis_tmux.sh ${CMAKE_BINARY_DIR}/bin
  ${PROJECT_SOURCE_DIR}/tools/demo/survey.csv)
set_tests_properties(analysis_tmux PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 240)
# The weighted demo survey prepared with its weight column, run, and profiled weighted in tmux.
add_test(NAME weights_tmux COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/weights_tmux.sh ${CMAKE_BINARY_DIR}/bin
  ${PROJECT_SOURCE_DIR}/tools/demo/survey_weighted.csv)
set_tests_properties(weights_tmux PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 240)

korvan_test(solution_overview_test solution_overview_test.cpp)
target_link_libraries(solution_overview_test PRIVATE korvan_analysis_screens)
target_compile_definitions(solution_overview_test PRIVATE KORVAN_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures")

korvan_test(profile_tests_test profile_tests_test.cpp)
target_link_libraries(profile_tests_test PRIVATE korvan_analysis)

# F1 and Esc on every screen of the four companion programs.
korvan_test(companion_keys_test companion_keys_test.cpp)
target_link_libraries(companion_keys_test PRIVATE korvan_analysis_screens korvan_prep_screens)
target_compile_definitions(companion_keys_test PRIVATE KORVAN_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures")
korvan_test(survey_export_test survey_export_test.cpp)
target_link_libraries(survey_export_test PRIVATE korvan_analysis)
target_compile_definitions(survey_export_test PRIVATE KORVAN_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures")

# clusscore: the bundle, the scorer, the scored survey, the refusals and the SQL text.
korvan_test(survey_scoring_test survey_scoring_test.cpp)
target_link_libraries(survey_scoring_test PRIVATE korvan_analysis korvan_prep)
target_compile_definitions(survey_scoring_test PRIVATE KORVAN_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures")
add_test(NAME scoring_end_to_end COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/scoring_end_to_end.sh ${CMAKE_BINARY_DIR}/bin
  ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/engine_batch ${PROJECT_SOURCE_DIR}/tools/demo/survey.csv)
set_tests_properties(scoring_end_to_end PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
# The generated SQL in a PostgreSQL server of the test's own and in SQLite.
add_test(NAME scoring_databases COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/scoring_databases.sh ${CMAKE_BINARY_DIR}/bin)
set_tests_properties(scoring_databases PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
# clusvalid from the screen after a batch and the which-k screen, on the demo survey in tmux.
add_test(NAME validity_tmux COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/validity_tmux.sh ${CMAKE_BINARY_DIR}/bin
         ${PROJECT_SOURCE_DIR}/tools/demo/survey.csv)
set_tests_properties(validity_tmux PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 240)
