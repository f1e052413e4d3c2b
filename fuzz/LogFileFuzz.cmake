# The log-file reader's libFuzzer target, built with clang (address and undefined-behaviour
# sanitizers) apart from the main build, and run for a short time as a test. Only where clang++ is.
find_program(VORA_CLANGXX clang++)
if(VORA_CLANGXX AND VORA_BUILD_TESTS)
  add_test(NAME fuzz-log-file-reader
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/run-log-file-fuzz ${CMAKE_BINARY_DIR}/fuzz-log-file 20)
  set_tests_properties(fuzz-log-file-reader PROPERTIES TIMEOUT 300)
endif()
