# A copy of the tests' data files in a folder whose path has capital letters
# (CapData/Data of the build tree), as in a checkout under such a path: the
# tests that write absolute data paths into their model files read them from
# there (TARVIK_TEST_DATA_DIR), and the model reader lower-cases most names.
#
#   cmake -DSOURCE=<tests/data> -DTARGET=<folder> -P capitalised_data.cmake
foreach(v SOURCE TARGET)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "capitalised_data.cmake needs -D${v}=...")
  endif()
endforeach()
file(REMOVE_RECURSE "${TARGET}")
file(MAKE_DIRECTORY "${TARGET}")
file(COPY "${SOURCE}/" DESTINATION "${TARGET}")
