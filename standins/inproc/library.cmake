# What the stand-in COM servers (the wizard, the help launcher) share: the
# module and its COM exports, the class object, registration, the probe
# exports every server has (each .def file exports them under the server's
# names), the fault table of its members, and text helpers. Each server DLL
# links its own copy and defines ThisServer().
add_library(standin_inproc STATIC
    ${CMAKE_CURRENT_LIST_DIR}/inproc_server.cpp
    ${CMAKE_CURRENT_LIST_DIR}/inproc_module.cpp)
target_include_directories(standin_inproc PUBLIC ${CMAKE_CURRENT_LIST_DIR}/.. ${CMAKE_SOURCE_DIR}/src ${GENERATED_DIR})
target_link_libraries(standin_inproc PUBLIC standin_kit ole32 oleaut32 uuid advapi32 user32)
add_dependencies(standin_inproc type_libraries)
