# The one run of the example turbine that the tests of the example read
# (RunProgram.ExampleTurbine*): a copy of examples/nrel5mw in RUN/nrel5mw, its
# system matrices and mode shapes saved after the eigen-analyses as well, run by
# PROGRAM from its folder; the console output goes to RUN/console.txt and the
# exit status to RUN/exit_status.txt. The tests judge the run; this step fails
# only when the run could not be made.
#
#   cmake -DPROGRAM=<tarvik2s> -DEXAMPLE=<examples/nrel5mw> -DRUN=<folder> -P example_run.cmake
foreach(v PROGRAM EXAMPLE RUN)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "example_run.cmake needs -D${v}=...")
  endif()
endforeach()

set(work "${RUN}/nrel5mw")
file(REMOVE_RECURSE "${RUN}")
file(MAKE_DIRECTORY "${work}")
file(COPY "${EXAMPLE}/data" DESTINATION "${work}")

file(READ "${EXAMPLE}/nrel5mw.wmx" model)
function(insert_after at text)
  string(FIND "${model}" "${at}" k)
  if(k EQUAL -1)
    message(FATAL_ERROR "the example model has no \"${at}\"")
  endif()
  string(REPLACE "${at}" "${at}${text}" changed "${model}")
  set(model "${changed}" PARENT_SCOPE)
endfunction()
insert_after("compute_structural_modal_analysis nobladeonly 20;\n  save_eigenvalues;\n"
             "  save_modal_amplitude;\n")
insert_after("compute_stability_analysis nobladeonly 30;\n  save_eigenvalues;\n"
             "  save_modal_amplitude;\n  save_ol_matrices;\n")
insert_after("compute_aeroservoelastic 40;\n  save_eigenvalues;\n" "  save_cl_matrices_all;\n")
file(WRITE "${work}/nrel5mw.wmx" "${model}")

execute_process(COMMAND "${PROGRAM}" nrel5mw.wmx
                WORKING_DIRECTORY "${work}"
                OUTPUT_FILE "${RUN}/console.txt"
                ERROR_FILE "${RUN}/console.txt"
                RESULT_VARIABLE status)
file(WRITE "${RUN}/exit_status.txt" "${status}\n")
if(NOT status MATCHES "^[0-9]+$")
  message(FATAL_ERROR "the example run could not be made: ${status}")
endif()
message(STATUS "example run ended with exit status ${status}")
