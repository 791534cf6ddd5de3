# The simulator's node tree, in process: ISimNode and ISimNodeList objects
# built from a compact description of a Calculator block.
add_library(standin_simnode STATIC
    ${CMAKE_CURRENT_LIST_DIR}/sim_node_standin.cpp
    ${CMAKE_CURRENT_LIST_DIR}/block.cpp)
target_include_directories(standin_simnode PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(standin_simnode PUBLIC vx_core standin_kit)
