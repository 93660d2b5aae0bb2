# Writes the build date header OUT: DATE when given, else the day of the
# build (year-month-day, UTC; SOURCE_DATE_EPOCH stands for the time when set).
# The file is left as it is when the date has not changed.
if(DATE)
  set(build_date "${DATE}")
else()
  string(TIMESTAMP build_date "%Y-%m-%d" UTC)
endif()
set(text "// The day the deliverables were built.\n#pragma once\n#define TARVIK_BR_BUILD_DATE \"${build_date}\"\n")
set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
