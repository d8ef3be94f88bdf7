# The interpreter of the Python tests and benchmarks. The desktop tests read the window through
# pyatspi, which a distribution installs for its own interpreter only; where another python3
# comes first on the PATH (a version manager's), the first one that has pyatspi is taken.
function(tidewatch_python_has_atspi result candidate)
  execute_process(COMMAND ${candidate} -c "import pyatspi" RESULT_VARIABLE status
                  OUTPUT_QUIET ERROR_QUIET)
  if(NOT status EQUAL 0)
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

if(TIDEWATCH_BUILD_GUI AND NOT DEFINED Python3_EXECUTABLE)
  find_program(TIDEWATCH_PYTHON_WITH_ATSPI NAMES python3 NAMES_PER_DIR
               VALIDATOR tidewatch_python_has_atspi NO_CMAKE_FIND_ROOT_PATH)
  if(TIDEWATCH_PYTHON_WITH_ATSPI)
    set(Python3_EXECUTABLE "${TIDEWATCH_PYTHON_WITH_ATSPI}")
  endif()
endif()
find_package(Python3 3.9 REQUIRED COMPONENTS Interpreter)
