# Builds the button icons from their source (tools/icongen) with the build
# host's own C++ compiler, and sets VX_ICON_FILES and the vx_icons target.
find_program(HOST_CXX NAMES c++ g++ clang++ NO_CMAKE_FIND_ROOT_PATH REQUIRED)

set(VX_ICON_DIR ${GENERATED_DIR}/icons)
set(VX_ICON_NAMES define cancel delete refresh changed help)
set(VX_ICON_FILES)
foreach(name IN LISTS VX_ICON_NAMES)
    list(APPEND VX_ICON_FILES ${VX_ICON_DIR}/${name}.ico)
endforeach()

set(icongen_source ${CMAKE_SOURCE_DIR}/tools/icongen/icongen.cpp)
set(icongen ${CMAKE_BINARY_DIR}/host/icongen)
add_custom_command(
    OUTPUT ${icongen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host
    COMMAND ${HOST_CXX} -std=c++17 -O1 -o ${icongen} ${icongen_source}
    DEPENDS ${icongen_source}
    COMMENT "Building icongen for the build host"
    VERBATIM)
add_custom_command(
    OUTPUT ${VX_ICON_FILES}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VX_ICON_DIR}
    COMMAND ${icongen} ${VX_ICON_DIR}
    DEPENDS ${icongen}
    COMMENT "Drawing the button icons"
    VERBATIM)
add_custom_target(vx_icons DEPENDS ${VX_ICON_FILES})
