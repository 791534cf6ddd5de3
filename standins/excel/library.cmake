# The in-process stand-in for Excel and the Office ribbon objects: a static
# library that tests link to drive the add-in against a scripted Excel.
file(GLOB VX_STANDIN_EXCEL_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_library(standin_excel STATIC ${VX_STANDIN_EXCEL_SOURCES})
target_include_directories(standin_excel PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(standin_excel PUBLIC vx_core standin_kit)
