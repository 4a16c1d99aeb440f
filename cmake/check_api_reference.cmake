# cmake -DPROGRAM=... -DDOC=... -DOUT=... -P check_api_reference.cmake
# Fails, showing the difference, when the committed script API reference is not what the
# bindings write today.
execute_process(COMMAND ${PROGRAM} ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "brask-api-reference failed (${rc})")
endif()
file(READ ${DOC} committed)
file(READ ${OUT} current)
if(NOT committed STREQUAL current)
  execute_process(COMMAND diff -u ${DOC} ${OUT} OUTPUT_VARIABLE difference)
  message("${difference}")
  message(FATAL_ERROR "docs/script-api.md differs from the bindings (above: committed vs. current). "
    "Regenerate it with: cmake --build build/debug --target api-reference")
endif()
