// Helpers of the common-utility tests: a fresh temporary folder, a guard that
// restores the working directory, and a capture of the log lines.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "logging.h"
#include "units.h"

namespace utils_test {

class temp_folder {
public:
    // mkdtemp fills in the six X characters in place, hence the writable pattern.data(). If it
    // fails, path_ stays empty.
    temp_folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarvik-utils-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor, and an
    // empty path_ removes nothing.
    ~temp_folder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

class cwd_guard {
public:
    // old_ is set before the body changes directory, so it holds the folder to return to.
    explicit cwd_guard(const std::string& dir) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~cwd_guard() { std::filesystem::current_path(old_); }
    cwd_guard(const cwd_guard&) = delete;
    cwd_guard& operator=(const cwd_guard&) = delete;

private:
    std::filesystem::path old_;
};

// A file that cannot be opened gives an empty string, the same as an empty file.
inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A final newline adds no empty line: "a\n\nb\n" gives "a", "" and "b".
inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

inline void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Points the log at a file of its own for the lifetime of the object.
class log_capture {
public:
    static constexpr int unit = 91;
    log_capture() : path_(folder_ / "capture.log") {
        units::open(unit, path_, units::action::write);
        logging::logfile_unit = unit;
    }
    // The unit is closed before folder_ is destroyed and its directory removed. The log unit goes
    // back to 0, not to an earlier value.
    ~log_capture() {
        units::close(unit);
        logging::logfile_unit = 0;
    }
    log_capture(const log_capture&) = delete;
    log_capture& operator=(const log_capture&) = delete;
    const std::string& path() const { return path_; }
    std::string text() const {
        // Lines still buffered in the unit would otherwise be missing from the text read back.
        units::flush(unit);
        return read_file(path_);
    }
    std::vector<std::string> lines() const { return split_lines(text()); }

private:
    // Must stay declared before path_, whose initializer uses it.
    temp_folder folder_;
    std::string path_;
};

}  // namespace utils_test
