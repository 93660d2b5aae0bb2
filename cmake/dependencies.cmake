# Dependencies from Debian's packages.
find_package(Threads REQUIRED)

# OpenBLAS, serial build: linked from its own folder, since the system
# alternatives may point at the threaded build.
find_library(OPENBLAS_SERIAL_LIB NAMES openblas libopenblas.so.0
  PATHS /usr/lib/x86_64-linux-gnu/openblas-serial /usr/lib/aarch64-linux-gnu/openblas-serial
  NO_DEFAULT_PATH)
if(OPENBLAS_SERIAL_LIB)
  set(TARVIK_LAPACK_LIBS ${OPENBLAS_SERIAL_LIB})
else()
  find_package(LAPACK REQUIRED)
  set(TARVIK_LAPACK_LIBS ${LAPACK_LIBRARIES})
endif()
message(STATUS "LAPACK/BLAS: ${TARVIK_LAPACK_LIBS}")

find_library(FFTW3_LIB NAMES fftw3 REQUIRED)
find_path(FFTW3_INCLUDE NAMES fftw3.h REQUIRED)
