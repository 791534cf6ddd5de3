target_link_libraries(${VX_TEST_TARGET} PRIVATE standin_excel standin_simnode)
# Block attachment reads the simulator's registry values, and the texts come
# from the stand-in text library that the registry points at.
set_tests_properties(${VX_TEST_NAME} PROPERTIES RESOURCE_LOCK registry)
add_dependencies(${VX_TEST_TARGET} uitextres)
