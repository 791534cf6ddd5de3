target_link_libraries(${VX_TEST_TARGET} PRIVATE standin_excel standin_simnode standin_wizard standin_helplauncher)
# The steps attach blocks (the simulator's registry values), load the stand-in
# text library through the registry and register the wizard and help
# launcher stand-ins and the node type library.
set_tests_properties(${VX_TEST_NAME} PROPERTIES RESOURCE_LOCK registry)
add_dependencies(${VX_TEST_TARGET} uitextres)
# The matrix drives the fault matrix's road.
target_sources(${VX_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/fault_matrix/road.cpp)
