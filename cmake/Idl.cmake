# Compiles an IDL file with widl into a header, an IID source and a type
# library in GENERATED_DIR. Sets <PREFIX>_HEADER, <PREFIX>_IID_SOURCE and
# <PREFIX>_TLB in the caller's scope.
#
# widl needs Wine's IDL include folder (libwine-dev) and the folder that holds
# stdole2.tlb for importlib.
find_path(WINE_IDL_INCLUDE_DIR oaidl.idl
    PATHS /usr/include/wine/wine/windows /usr/include/wine/windows
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_path(WINE_STDOLE2_DIR stdole2.tlb
    PATHS /usr/lib/x86_64-linux-gnu/wine/x86_64-windows /usr/lib/wine/x86_64-windows /usr/lib64/wine/x86_64-windows
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)

function(vx_add_idl PREFIX IDL_FILE BASENAME)
    cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
    get_filename_component(idl_dir ${IDL_FILE} DIRECTORY)
    set(out ${GENERATED_DIR})
    file(MAKE_DIRECTORY ${out})
    set(flags --win64 -I${WINE_IDL_INCLUDE_DIR} -I${idl_dir} -I${CMAKE_SOURCE_DIR}/src/platform
              -L${WINE_STDOLE2_DIR} -L${out})
    add_custom_command(
        OUTPUT ${out}/${BASENAME}.h ${out}/${BASENAME}_i.c ${out}/${BASENAME}.tlb
        COMMAND ${WIDL_EXECUTABLE} ${flags} -h -o ${out}/${BASENAME}.h ${IDL_FILE}
        COMMAND ${WIDL_EXECUTABLE} ${flags} -u -o ${out}/${BASENAME}_i.c ${IDL_FILE}
        COMMAND ${WIDL_EXECUTABLE} ${flags} -t -o ${out}/${BASENAME}.tlb ${IDL_FILE}
        DEPENDS ${IDL_FILE} ${ARG_DEPENDS}
        COMMENT "widl ${BASENAME}.idl"
        VERBATIM)
    set(${PREFIX}_HEADER ${out}/${BASENAME}.h PARENT_SCOPE)
    set(${PREFIX}_IID_SOURCE ${out}/${BASENAME}_i.c PARENT_SCOPE)
    set(${PREFIX}_TLB ${out}/${BASENAME}.tlb PARENT_SCOPE)
endfunction()
