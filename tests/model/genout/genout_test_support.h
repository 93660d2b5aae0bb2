// Scratch folders, model-file snippets and a captured log for the tests of the
// line reader and the output helpers.
#pragma once

#include <string>

#include "model/genout/genout_typesnvars.h"
#include "tests/support/host_model.h"
#include "tests/support/test_files.h"

namespace genout_test {
using test_support::captured_log;
using test_support::open_model;
using test_support::scratch_dir;
}  // namespace genout_test
