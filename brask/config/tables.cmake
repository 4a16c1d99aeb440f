# brask_compile_tables(TARGET OUT_DIR JSON...)
#
# Compiles configuration tables written as JSON against config_info.fbs into
# OUT_DIR/<name>.bytes (<name>: the JSON file name without its extension), the form the
# table store loads from "Cfg/<name>.bytes". TARGET is a new custom target, part of ALL;
# make whatever packs or runs the tables depend on it.
find_program(BRASK_FLATC flatc REQUIRED)

function(brask_compile_tables target out_dir)
  if(NOT ARGN)
    message(FATAL_ERROR "brask_compile_tables(${target}): no JSON tables given")
  endif()
  set(schema ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/config_info.fbs)
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${target}.flatc)
  set(outputs)
  set(names)
  foreach(json ${ARGN})
    get_filename_component(src ${json} ABSOLUTE)
    get_filename_component(name ${json} NAME_WE)
    if(name IN_LIST names)
      message(FATAL_ERROR "brask_compile_tables(${target}): two tables named ${name}")
    endif()
    list(APPEND names ${name})
    set(out ${out_dir}/${name}.bytes)
    # flatc always names its output <name>.bin, so it writes into a work folder first.
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${work} ${out_dir}
      COMMAND ${BRASK_FLATC} --binary --strict-json -o ${work} ${schema} ${src}
      COMMAND ${CMAKE_COMMAND} -E copy ${work}/${name}.bin ${out}
      DEPENDS ${src} ${schema}
      COMMENT "Compiling config table ${name}.bytes"
      VERBATIM)
    list(APPEND outputs ${out})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()
