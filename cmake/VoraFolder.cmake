# One static library per source folder. A folder's headers are reached as "folder/Name.h"
# through an include directory of its own that holds only that folder, and that directory is
# handed on only to the libraries linking this one: an include of a folder on a higher floor, or
# of one on the same floor, is not found and the build stops.
function(vora_folder_library folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  set(target vora-lib-${folder})
  add_library(${target} STATIC ${sources} ${ARGN})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME vora-${folder})
  set(includes ${CMAKE_BINARY_DIR}/include/${folder})
  file(MAKE_DIRECTORY ${includes})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${includes}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${includes})
endfunction()
