# Dependencies from Debian's packages.
find_package(Threads REQUIRED)

# OpenBLAS, serial build: linked from its own folder, since the system
# alternatives may point at the threaded build.
find_library(OPENBLAS_SERIAL_LIB NAMES openblas libopenblas.so.0
  PATHS /usr/lib/x86_64-linux-gnu/openblas-serial /usr/lib/aarch64-linux-gnu/openblas-serial
  NO_DEFAULT_PATH)
if(OPENBLAS_SERIAL_LIB)
  set(TARVIK_LAPACK_LIBS ${OPENBLAS_SERIAL_LIB})
  # The same build under the generic BLAS and LAPACK names that SuiteSparse
  # asks for: named by the model library itself, they are loaded from this
  # folder before SuiteSparse looks for them, so that the system alternative
  # (perhaps the threaded build) is never loaded beside it.
  get_filename_component(OPENBLAS_SERIAL_DIR ${OPENBLAS_SERIAL_LIB} DIRECTORY)
  find_library(OPENBLAS_SERIAL_BLAS NAMES libblas.so.3 PATHS ${OPENBLAS_SERIAL_DIR} NO_DEFAULT_PATH REQUIRED)
  find_library(OPENBLAS_SERIAL_LAPACK NAMES liblapack.so.3 PATHS ${OPENBLAS_SERIAL_DIR} NO_DEFAULT_PATH REQUIRED)
  set(TARVIK_GENERIC_BLAS_LIBS ${OPENBLAS_SERIAL_BLAS} ${OPENBLAS_SERIAL_LAPACK})
else()
  find_package(LAPACK REQUIRED)
  set(TARVIK_LAPACK_LIBS ${LAPACK_LIBRARIES})
endif()
message(STATUS "LAPACK/BLAS: ${TARVIK_LAPACK_LIBS}")

find_library(FFTW3_LIB NAMES fftw3 REQUIRED)
find_path(FFTW3_INCLUDE NAMES fftw3.h REQUIRED)

# SuiteSparse: the sparse direct solutions (Cholesky and unsymmetric LU), each
# library named, so that nothing beyond them comes in.
find_path(SUITESPARSE_INCLUDE NAMES cholmod.h umfpack.h PATH_SUFFIXES suitesparse REQUIRED)
set(TARVIK_SUITESPARSE_LIBS)
foreach(lib umfpack cholmod amd colamd suitesparseconfig)
  find_library(SUITESPARSE_${lib}_LIB NAMES ${lib} REQUIRED)
  list(APPEND TARVIK_SUITESPARSE_LIBS ${SUITESPARSE_${lib}_LIB})
endforeach()
message(STATUS "SuiteSparse: ${TARVIK_SUITESPARSE_LIBS}")

# HDF5, the serial C library: the HDF5 result files.
find_path(HDF5_INCLUDE NAMES hdf5.h PATH_SUFFIXES hdf5/serial REQUIRED)
find_library(HDF5_LIB NAMES hdf5_serial hdf5 PATH_SUFFIXES hdf5/serial REQUIRED)
message(STATUS "HDF5: ${HDF5_LIB}")
