# The weighted descriptions and design-based tests against values computed apart
# (tests/fixtures/weighted/).
korvan_test(weighted_tests_test weighted_tests_test.cpp)
target_link_libraries(weighted_tests_test PRIVATE korvan_statistics korvan_analysis)
# The validity measures, against plain computations written in the tests.
korvan_test(partition_agreement_test partition_agreement_test.cpp)
target_link_libraries(partition_agreement_test PRIVATE korvan_statistics)
korvan_test(cluster_validity_test cluster_validity_test.cpp)
target_link_libraries(cluster_validity_test PRIVATE korvan_statistics)
korvan_test(gap_statistic_test gap_statistic_test.cpp)
target_link_libraries(gap_statistic_test PRIVATE korvan_statistics)
