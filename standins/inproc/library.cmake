# What the stand-in COM servers (the wizard, the help launcher) share: their
# class registration, class object, census and text helpers. Each server DLL
# links its own copy.
add_library(standin_inproc STATIC ${CMAKE_CURRENT_LIST_DIR}/inproc_server.cpp)
target_include_directories(standin_inproc PUBLIC ${CMAKE_CURRENT_LIST_DIR}/.. ${CMAKE_SOURCE_DIR}/src ${GENERATED_DIR})
target_link_libraries(standin_inproc PUBLIC standin_kit ole32 oleaut32 uuid advapi32 user32)
add_dependencies(standin_inproc type_libraries)
