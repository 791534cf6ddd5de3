# The add-in in workbooks as users keep them, on the Excel stand-in that
# behaves as real Excel does. Block attachment reads the simulator's registry
# values.
target_link_libraries(${VX_TEST_TARGET} PRIVATE standin_excel standin_simnode)
set_tests_properties(${VX_TEST_NAME} PROPERTIES RESOURCE_LOCK registry)
