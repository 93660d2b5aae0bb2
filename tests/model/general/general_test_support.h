// Scratch folders, a captured log and a reset of the reading state for the
// tests of the master reader, the general input and the analysis block.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/genout/genout_typesnvars.h"
#include "utils/io/logging.h"
#include "utils/io/units.h"

namespace general_test {

// A fresh folder that is removed with the object.
class scratch_dir {
public:
    scratch_dir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tarvik_general_XXXXXX").string();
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
    explicit captured_log(const scratch_dir& dir) : path_(dir.file("captured.log")) {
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
    int count(const std::string& what) const {
        const std::string t = text();
        int n = 0;
        for (std::size_t at = t.find(what); at != std::string::npos; at = t.find(what, at + 1)) ++n;
        return n;
    }
    bool has(const std::string& what) const { return text().find(what) != std::string::npos; }

private:
    static constexpr int unit_ = 97501;
    std::string path_;
    int saved_ = 0;
};

// The words of one command line, as the line reader hands them over.
inline command_words_type make_words(const std::vector<std::string>& w) {
    command_words_type words;
    for (std::size_t i = 0; i < w.size(); ++i) words.word_vec(static_cast<int>(i) + 1) = w[i];
    words.nwords = static_cast<int>(w.size());
    return words;
}

// Puts the command table, the analysis settings and the records the analysis
// block fills back into their start-up state.
void reset_analysis_state();

}  // namespace general_test
