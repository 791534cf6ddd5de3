# A COM add-in that answers every call with S_OK (nulladdin.dll), with a
# second class that fails to connect: the Excel host's baseline and test
# add-in.
add_library(nulladdin SHARED
    ${CMAKE_CURRENT_LIST_DIR}/null_addin.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nulladdin.def)
set_target_properties(nulladdin PROPERTIES PREFIX "" OUTPUT_NAME nulladdin)
# The Office declarations come from the add-in's platform headers.
target_include_directories(nulladdin PRIVATE ${CMAKE_SOURCE_DIR}/src ${GENERATED_DIR})
target_link_libraries(nulladdin PRIVATE standin_kit ole32 oleaut32 uuid advapi32 user32)
add_dependencies(nulladdin type_libraries)
