# The simulator in its own process (simulator.exe), serving the node tree of
# standins/simnode to Excel's add-in across the process boundary, and the
# registrations its installer makes (siminstall.exe).
add_executable(simulator
    ${CMAKE_CURRENT_LIST_DIR}/simulator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/addin_link.cpp
    ${CMAKE_CURRENT_LIST_DIR}/excel_client.cpp
    ${CMAKE_CURRENT_LIST_DIR}/exit_filter.cpp)
target_link_libraries(simulator PRIVATE standin_simnode standin_session)
target_include_directories(simulator PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_options(simulator PRIVATE -municode)
# The node type library crosses the process boundary with the nodes.
add_dependencies(simulator type_libraries)

add_executable(siminstall ${CMAKE_CURRENT_LIST_DIR}/siminstall.cpp)
target_link_libraries(siminstall PRIVATE vx_core)
target_include_directories(siminstall PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_options(siminstall PRIVATE -municode)
