# The tests load the built DLL from the folder of the test executable and
# register the simulator's node type library from there, as its installer
# would. They write the registry of the test prefix.
add_dependencies(${VX_TEST_TARGET} VuriRirivIriZaZUD)
add_custom_command(TARGET ${VX_TEST_TARGET} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${SIMNODE_TLB} $<TARGET_FILE_DIR:${VX_TEST_TARGET}>
    VERBATIM)
set_tests_properties(${VX_TEST_NAME} PROPERTIES RESOURCE_LOCK registry)
