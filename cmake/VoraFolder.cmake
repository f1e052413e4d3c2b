# The libraries of one source folder and the include directories that enforce the floors.
#
# A folder's headers are reached as "folder/Name.h" (its core) and "folder/ui/Name.h" (its UI)
# through include directories of their own, each holding only that library's headers, handed on
# only to the libraries linking it: an include of a library on a higher floor, or of one on the
# same floor, is not found and the build stops. A core library never sees its own folder's ui/.

# Links (or refreshes the link of) `link` to `target`, replacing whatever was there before.
function(vora_link_path target link)
  if(EXISTS ${link} OR IS_SYMLINK ${link})
    file(REMOVE ${link})
  endif()
  file(CREATE_LINK ${target} ${link} SYMBOLIC)
endfunction()

# vora_folder_library(folder [extra sources...]): one UI library of the whole folder, for the
# folders that are UI floors as a whole (widgets, app).
function(vora_folder_library folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  set(target vora-lib-${folder})
  add_library(${target} STATIC ${sources} ${ARGN})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME vora-${folder})
  set(includes ${CMAKE_BINARY_DIR}/include/${folder})
  file(MAKE_DIRECTORY ${includes})
  vora_link_path(${CMAKE_CURRENT_SOURCE_DIR} ${includes}/${folder})
  target_include_directories(${target} PUBLIC ${includes})
endfunction()

# vora_split_folder(folder [PENDING name...]): the folder's core library vora-lib-<folder> from
# the files directly in it, and, when it has a ui/ subfolder, its UI library
# vora-lib-<folder>-ui from ui/. Names after PENDING are classes still in the core folder that
# drive widgets today; they build into the UI library until they no longer do.
function(vora_split_folder folder)
  cmake_parse_arguments(arg "" "" "PENDING" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB core_sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  file(GLOB ui_sources CONFIGURE_DEPENDS ${dir}/ui/*.cpp ${dir}/ui/*.h)
  set(pending_sources)
  foreach(name ${arg_PENDING})
    foreach(ext h cpp)
      if(EXISTS ${dir}/${name}.${ext})
        list(APPEND pending_sources ${dir}/${name}.${ext})
      endif()
    endforeach()
  endforeach()
  if(pending_sources)
    list(REMOVE_ITEM core_sources ${pending_sources})
  endif()

  # Core: a directory of links to the core headers alone.
  set(core vora-lib-${folder})
  add_library(${core} STATIC ${core_sources})
  set_target_properties(${core} PROPERTIES OUTPUT_NAME vora-${folder})
  set(core_includes ${CMAKE_BINARY_DIR}/include/${folder})
  file(REMOVE_RECURSE ${core_includes})
  file(MAKE_DIRECTORY ${core_includes}/${folder})
  foreach(file ${core_sources})
    if(file MATCHES "\\.h$")
      get_filename_component(name ${file} NAME)
      vora_link_path(${file} ${core_includes}/${folder}/${name})
    endif()
  endforeach()
  target_include_directories(${core} PUBLIC ${core_includes})
  set_property(GLOBAL APPEND PROPERTY VORA_CORE_LIBRARIES ${core})

  if(NOT ui_sources AND NOT pending_sources)
    return()
  endif()
  # UI: ui/ as "folder/ui/..." and the pending headers as "folder/Name.h".
  set(ui vora-lib-${folder}-ui)
  add_library(${ui} STATIC ${ui_sources} ${pending_sources})
  set_target_properties(${ui} PROPERTIES OUTPUT_NAME vora-${folder}-ui)
  set(ui_includes ${CMAKE_BINARY_DIR}/include/${folder}-ui)
  file(REMOVE_RECURSE ${ui_includes})
  file(MAKE_DIRECTORY ${ui_includes}/${folder})
  if(ui_sources)
    vora_link_path(${dir}/ui ${ui_includes}/${folder}/ui)
  endif()
  foreach(file ${pending_sources})
    if(file MATCHES "\\.h$")
      get_filename_component(name ${file} NAME)
      vora_link_path(${file} ${ui_includes}/${folder}/${name})
    endif()
  endforeach()
  target_include_directories(${ui} PUBLIC ${ui_includes})
  target_link_libraries(${ui} PUBLIC ${core})
endfunction()

# Fails the configuration when a core library reaches Qt Gui, Qt Widgets or anything built on
# them (PrintSupport, QCustomPlot) through its link libraries, directly or through others.
function(vora_check_core_libraries)
  get_property(cores GLOBAL PROPERTY VORA_CORE_LIBRARIES)
  foreach(core ${cores})
    set(seen)
    set(queue ${core})
    while(queue)
      list(POP_FRONT queue item)
      # Generator expressions that only wrap a name ($<LINK_ONLY:x>) are looked through.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
      if(item MATCHES "^::@" OR item MATCHES "^\\$<" OR item IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${item})
      if(item MATCHES "^(Qt6::(Gui|Widgets|PrintSupport|OpenGL|OpenGLWidgets)|QCustomPlotQt6::.*)$"
         OR item MATCHES "libQt6(Gui|Widgets)")
        message(FATAL_ERROR "core library ${core} links ${item}: core libraries link Qt Core, "
          "Qt Network and the field's libraries only (${seen})")
      endif()
      if(TARGET ${item})
        get_target_property(aliased ${item} ALIASED_TARGET)
        if(aliased)
          list(APPEND queue ${aliased})
          continue()
        endif()
        foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
          get_target_property(links ${item} ${property})
          if(links)
            list(APPEND queue ${links})
          endif()
        endforeach()
      endif()
    endwhile()
  endforeach()
endfunction()
