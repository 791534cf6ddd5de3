# What the Excel host and the simulator share for a session in two processes:
# the pause/resume link (session_link.h; the host's end SimulatorProcess, the
# simulator's HostLink) and the reading of their scripts (script_words.h).
add_library(standin_session STATIC
    ${CMAKE_CURRENT_LIST_DIR}/host_link.cpp
    ${CMAKE_CURRENT_LIST_DIR}/simulator_process.cpp)
target_include_directories(standin_session PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(standin_session PUBLIC vx_core)
