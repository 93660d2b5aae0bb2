// The example turbine read, initialised and translated once per benchmark
// program, with its log in a private temporary folder that is removed when
// the program ends.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "COMMON_LIB/model_data.h"
#include "tests/support/example_translation.h"
#include "utils/io/logging.h"
#include "utils/io/units.h"

namespace bench_support {

// The temporary folder of the log (the unit table may be gone when the
// program ends; the open file goes with the process).
struct log_folder {
    std::string path;
    int unit = 7811;
    ~log_folder() {
        if (path.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// A temporary folder for the result files of a benchmark program, removed
// with the object; the path is empty when the folder could not be made.
struct scratch_folder {
    std::string path;
    explicit scratch_folder(const std::string& prefix) {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
        if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~scratch_folder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;
};

// True when the example is translated and has at least one operational point.
inline bool translate_example() {
    static log_folder folder;
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvik_bench_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return false;
    folder.path = pattern;
    if (units::open(folder.unit, pattern + "/bench.log", units::action::write) != 0) return false;
    logging::logfile_unit = folder.unit;
    return test_support::translate_example_turbine(TARVIK_SOURCE_DIR) && model_data::nopstate >= 1;
}

}  // namespace bench_support
