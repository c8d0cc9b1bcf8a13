# The weighted descriptions and design-based tests against values computed apart
# (tests/fixtures/weighted/).
korvan_test(weighted_tests_test weighted_tests_test.cpp)
target_link_libraries(weighted_tests_test PRIVATE korvan_statistics korvan_analysis)
