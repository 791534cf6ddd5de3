target_link_libraries(${VX_TEST_TARGET} PRIVATE standin_excel standin_simnode)
# The registry must not point at a text library while this runs.
set_tests_properties(${VX_TEST_NAME} PROPERTIES RESOURCE_LOCK registry)
