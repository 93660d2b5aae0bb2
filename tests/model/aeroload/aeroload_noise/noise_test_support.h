// Shared helpers of the noise groundwork tests: the fatal lines of a stop,
// read from standard error where the dying run sends its log, and a working
// folder of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "utils/io/logging.h"
#include "utils/io/units.h"
#include "utils/utils/farray.h"
#include "utils/utils/ffmt.h"

namespace noise_test {

// A 1-based array holding the values.
inline farray<double, 1> vec(std::initializer_list<double> v) {
    farray<double, 1> a;
    a.allocate(static_cast<int>(v.size()));
    int i = 1;
    for (double x : v) a(i++) = x;
    return a;
}

// A 1-based array of n elements, each v.
inline farray<double, 1> filled(int n, double v) {
    farray<double, 1> a;
    a.allocate(n);
    a.fill(v);
    return a;
}

// The lines as a regular expression that matches them in order, then the
// stop code of the run.
inline std::string lines_regex(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    text += "1\n";
    std::string re;
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) re += '\\';
        re += c;
    }
    return re + "$";
}

// The whole content of a file.
inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The working directory changed to a folder for the life of the object.
class in_folder {
public:
    explicit in_folder(const std::filesystem::path& dir) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~in_folder() { std::filesystem::current_path(saved_); }
    in_folder(const in_folder&) = delete;
    in_folder& operator=(const in_folder&) = delete;

private:
    std::filesystem::path saved_;
};

}  // namespace noise_test

// The statement ends the run with exit status 1 after writing exactly these
// lines to the log (sent to standard error inside the dying run).
#define EXPECT_NOISE_STOP(statement, ...)                                                      \
    EXPECT_EXIT(                                                                               \
        {                                                                                      \
            logging::logfile_unit = units::stderr_unit;                                        \
            statement;                                                                         \
        },                                                                                     \
        ::testing::ExitedWithCode(1), noise_test::lines_regex(std::vector<std::string>__VA_ARGS__))
