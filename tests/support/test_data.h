// The folder of the tests' own data files (tests/data of the checkout). The
// environment variable TARVIK_TEST_DATA_DIR, when set, names another folder
// holding the same files, so that the tests can be run on a copy of them
// elsewhere (a folder whose path has capital letters, for one).
#pragma once

#include <cstdlib>
#include <string>

namespace test_support {

inline std::string test_data_dir() {
    const char* dir = std::getenv("TARVIK_TEST_DATA_DIR");
    return dir != nullptr && *dir != '\0' ? std::string(dir) : std::string(TARVIK_TEST_DATA);
}

}  // namespace test_support
