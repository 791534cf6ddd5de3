target_link_libraries(${VX_TEST_TARGET} PRIVATE standin_excel standin_simnode)
# The length cell's comment is tested with and without the stand-in text
# library, which the registry points at; block attachment reads the registry.
set_tests_properties(${VX_TEST_NAME} PROPERTIES RESOURCE_LOCK registry)
add_dependencies(${VX_TEST_TARGET} uitextres)
