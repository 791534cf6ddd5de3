# The text library is loaded once per process, so the library with gaps gets a
# process of its own. The tests point the registry at the stand-in libraries.
target_link_libraries(${VX_TEST_TARGET} PRIVATE standin_excel standin_simnode)
add_dependencies(${VX_TEST_TARGET} uitextres uitextres_gaps)
set_tests_properties(${VX_TEST_NAME} PROPERTIES RESOURCE_LOCK registry)
