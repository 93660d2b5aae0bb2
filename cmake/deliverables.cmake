# The four deliverables. Sources are collected per folder of the layout.
function(tarvik_sources out)
  set(files)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND files ${found})
  endforeach()
  list(FILTER files EXCLUDE REGEX ".*/utils/version/buildinfo\\.cpp$")
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# Every deliverable carries its own build banner and version entries.
function(tarvik_buildinfo target title description)
  set(BI_TITLE "${title}")
  set(BI_DESCRIPTION "${description}")
  configure_file(${PROJECT_SOURCE_DIR}/utils/version/buildinfo_target.cpp.in
    ${PROJECT_BINARY_DIR}/generated/buildinfo_${target}.cpp @ONLY)
  target_sources(${target} PRIVATE ${PROJECT_BINARY_DIR}/generated/buildinfo_${target}.cpp)
  add_dependencies(${target} tarvik_build_date)
endfunction()

set(TARVIK_INCLUDE_DIRS ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/utils/io
  ${PROJECT_SOURCE_DIR}/utils/utils ${PROJECT_SOURCE_DIR}/utils/version
  ${PROJECT_SOURCE_DIR}/utils/portability ${PROJECT_SOURCE_DIR}/COMMON_LIB)

# The compiler of the banner: its version as one integer (12.2.0 gives
# 120200) and its own build date as yyyymmdd, the date of the compiler's
# program file.
string(REGEX MATCHALL "[0-9]+" tarvik_cxx_version_parts "${CMAKE_CXX_COMPILER_VERSION}.0.0.0")
list(GET tarvik_cxx_version_parts 0 tarvik_cxx_major)
list(GET tarvik_cxx_version_parts 1 tarvik_cxx_minor)
list(GET tarvik_cxx_version_parts 2 tarvik_cxx_patch)
math(EXPR TARVIK_COMPILER_VERSION "${tarvik_cxx_major} * 10000 + ${tarvik_cxx_minor} * 100 + ${tarvik_cxx_patch}")
get_filename_component(tarvik_cxx_program "${CMAKE_CXX_COMPILER}" REALPATH)
file(TIMESTAMP "${tarvik_cxx_program}" TARVIK_COMPILER_DATE "%Y%m%d" UTC)
if(NOT TARVIK_COMPILER_DATE)
  set(TARVIK_COMPILER_DATE 0)
endif()
configure_file(${PROJECT_SOURCE_DIR}/utils/version/build_record.h.in
  ${PROJECT_BINARY_DIR}/generated/build_record.h @ONLY)
# The build date is written at every build, into a header of its own that
# changes (and makes the banners compile again) only when the day does.
add_custom_target(tarvik_build_date
  COMMAND ${CMAKE_COMMAND} -DOUT=${PROJECT_BINARY_DIR}/generated/build_date.h "-DDATE=${TARVIK_BUILD_DATE_OVERRIDE}"
    -P ${PROJECT_SOURCE_DIR}/cmake/build_date.cmake
  BYPRODUCTS ${PROJECT_BINARY_DIR}/generated/build_date.h
  COMMENT "Build date of the banners")
execute_process(COMMAND ${CMAKE_COMMAND} -DOUT=${PROJECT_BINARY_DIR}/generated/build_date.h
  "-DDATE=${TARVIK_BUILD_DATE_OVERRIDE}" -P ${PROJECT_SOURCE_DIR}/cmake/build_date.cmake)

# COMMON_LIB: global data modules and the common utilities (one instance per process).
tarvik_sources(COMMON_SRC utils COMMON_LIB)
add_library(COMMON_LIB SHARED ${COMMON_SRC})
target_include_directories(COMMON_LIB PUBLIC ${TARVIK_INCLUDE_DIRS} ${PROJECT_BINARY_DIR}/generated)
target_link_libraries(COMMON_LIB PUBLIC ${CMAKE_DL_LIBS})
tarvik_buildinfo(COMMON_LIB "*  Build information for COMMON_LIB" "*  Data and type library for Quenmar2")

# TARVIK2_LIB: the model library. It carries the numerical library, so that the
# model library and the analysis library reach one set of numerical routines
# and one error code.
tarvik_sources(TARVIK2_SRC model NUM_LIB/source)
add_library(TARVIK2_LIB SHARED ${TARVIK2_SRC})
target_include_directories(TARVIK2_LIB PUBLIC ${PROJECT_SOURCE_DIR}/NUM_LIB/source ${FFTW3_INCLUDE} ${HDF5_INCLUDE})
target_link_libraries(TARVIK2_LIB PUBLIC COMMON_LIB ${TARVIK_LAPACK_LIBS} ${FFTW3_LIB} ${HDF5_LIB})
target_include_directories(TARVIK2_LIB PRIVATE ${SUITESPARSE_INCLUDE})
target_link_libraries(TARVIK2_LIB PRIVATE -Wl,--push-state,--no-as-needed ${TARVIK_GENERIC_BLAS_LIBS}
  -Wl,--pop-state ${TARVIK_SUITESPARSE_LIBS})
tarvik_buildinfo(TARVIK2_LIB "*  Build information for Tarvik2MB_lib" "*  Library of aeroelastic tool Tarvik2MB")

# ANALYSIS_LIB: the linear analysis.
tarvik_sources(ANALYSIS_SRC analysis)
add_library(ANALYSIS_LIB SHARED ${ANALYSIS_SRC})
target_link_libraries(ANALYSIS_LIB PUBLIC TARVIK2_LIB COMMON_LIB)
tarvik_buildinfo(ANALYSIS_LIB "*  Build information for ANALYSIS_LIB" "*  Computational lib for Tarvik2S")

# The program: its modules as a static library (shared with the tests) and main.
tarvik_sources(DRIVER_SRC driver)
list(FILTER DRIVER_SRC EXCLUDE REGEX ".*/driver/main\\.cpp$")
add_library(tarvik2s_core STATIC ${DRIVER_SRC} ${PROJECT_SOURCE_DIR}/driver/main.cpp)
target_compile_definitions(tarvik2s_core PRIVATE TARVIK_NO_MAIN=1)
target_link_libraries(tarvik2s_core PUBLIC ANALYSIS_LIB TARVIK2_LIB COMMON_LIB)
add_executable(tarvik2s ${PROJECT_SOURCE_DIR}/driver/main.cpp)
target_link_libraries(tarvik2s PRIVATE -Wl,--whole-archive tarvik2s_core -Wl,--no-whole-archive
  ANALYSIS_LIB TARVIK2_LIB COMMON_LIB)
set_target_properties(tarvik2s PROPERTIES ENABLE_EXPORTS ON)
# The program's banner lives in its core library, so that the program and the
# driver tests built on that library reach it.
tarvik_buildinfo(tarvik2s_core "*  Build information for Quenmar2" "*  Aeroservoelastic stability tool for wind turbines")
