# Fails when the program given as PROGRAM loads Qt Gui or Qt Widgets: run by CTest on the
# core-only test program, so the core's freedom from a display is checked on the built binary.
execute_process(COMMAND ldd ${PROGRAM} OUTPUT_VARIABLE libraries RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ldd ${PROGRAM} failed (${status})")
endif()
if(NOT libraries MATCHES "libQt6Core")
  message(FATAL_ERROR "ldd ${PROGRAM} lists no Qt Core; is it the right program?\n${libraries}")
endif()
string(REGEX MATCHALL "libQt6(Gui|Widgets|PrintSupport)[^ ]*" display "${libraries}")
if(display)
  message(FATAL_ERROR "${PROGRAM} loads ${display}")
endif()
message(STATUS "${PROGRAM} loads neither Qt Gui nor Qt Widgets")
