// Compiled once into every deliverable, with that deliverable's title and
// description (see cmake/deliverables.cmake).
#include "build_record.h"
#include "buildinfo.h"
