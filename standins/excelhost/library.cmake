# The Excel host (excelhost.exe): an Excel that loads COM add-ins as Office
# does and serves the Excel stand-in from its own process, for sessions with
# the simulator in another process.
file(GLOB VX_EXCELHOST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(excelhost ${VX_EXCELHOST_SOURCES})
target_link_libraries(excelhost PRIVATE standin_excel standin_session windowscodecs crypt32)
target_link_options(excelhost PRIVATE -municode)
