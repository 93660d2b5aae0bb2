// Scratch folders, whole-file reads and a captured log for tests that read and
// write files.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "utils/io/logging.h"
#include "utils/io/units.h"

namespace test_support {

// The whole text of a file, its bytes as they stand.
inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Every occurrence of a text replaced by another, left to right.
inline void replace_all(std::string& s, const std::string& what, const std::string& with) {
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
}

// A fresh folder that is removed with the object.
class scratch_dir {
public:
    scratch_dir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tarvik_test_XXXXXX").string();
        char* p = ::mkdtemp(tmpl.data());
        if (p == nullptr) std::abort();
        dir_ = p;
    }
    ~scratch_dir() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;

    const std::filesystem::path& path() const { return dir_; }
    std::string file(const std::string& name) const { return (dir_ / name).string(); }
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(file(name), std::ios::binary) << text;
        return file(name);
    }

private:
    std::filesystem::path dir_;
};

// Sends the log to a file of its own while the object lives.
class captured_log {
public:
    explicit captured_log(const scratch_dir& dir, int unit = 97001) : unit_(unit), path_(dir.file("captured.log")) {
        saved_ = logging::logfile_unit;
        units::open(unit_, path_, units::action::write);
        logging::logfile_unit = unit_;
    }
    ~captured_log() {
        logging::logfile_unit = saved_;
        units::close(unit_);
    }
    captured_log(const captured_log&) = delete;
    captured_log& operator=(const captured_log&) = delete;

    std::string text() const {
        units::flush(unit_);
        std::ifstream in(path_, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // The lines of the log, without their line ends.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::stringstream ss(text());
        for (std::string l; std::getline(ss, l);) out.push_back(l);
        return out;
    }
    bool has(const std::string& what) const { return text().find(what) != std::string::npos; }
    // Number of times a text occurs in the log.
    int count(const std::string& what) const {
        const std::string t = text();
        int n = 0;
        for (std::size_t at = t.find(what); at != std::string::npos; at = t.find(what, at + 1)) ++n;
        return n;
    }

private:
    int unit_;
    std::string path_;
    int saved_ = 0;
};

}  // namespace test_support
