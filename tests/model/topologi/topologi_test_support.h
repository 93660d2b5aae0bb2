// Model-file snippets read by the sub-block readers of a main body, a captured
// log, and centre lines and cross-section tables built by hand.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "model/general/global_vars.h"
#include "model/genout/genout_tools.h"
#include "model/topologi/topologi_c2def.h"
#include "model/topologi/topologi_timoschenko.h"
#include "model/topologi/topologi_timoschenko_types.h"
#include "tests/support/test_files.h"

namespace topologi_test {

using test_support::scratch_dir;

class captured_log : public test_support::captured_log {
public:
    explicit captured_log(const scratch_dir& dir) : test_support::captured_log(dir, 97601) {}
};

// A model file opened as the main-body reader leaves it: positioned after
// its first line (the sub-block's begin line), line count 1.
struct snippet_reader {
    masterfile_type main;
    masterfile_type* mf = &main;
    line_type line;

    explicit snippet_reader(const std::string& path, int unit = 97602) {
        main.name = path;
        main.unit = unit;
        units::open(unit, path, units::action::read);
        genout_tools::readline(mf, line, -1);
    }
    // Reads on until a line whose first two words are "begin" and `block`.
    bool seek_begin(const std::string& block) {
        command_words_type words;
        for (;;) {
            genout_tools::readline(mf, line, 0);
            genout_tools::getwords(line(1), words, mf);
            if (words.nwords >= 1 && words.word_vec(1) == "exit") return false;
            if (words.nwords >= 2 && words.word_vec(1) == "begin" && words.word_vec(2) == block) return true;
        }
    }
    ~snippet_reader() { units::close(main.unit); }
    snippet_reader(const snippet_reader&) = delete;
    snippet_reader& operator=(const snippet_reader&) = delete;
};

// Working folder for the length of a scope.
struct in_folder {
    explicit in_folder(const std::filesystem::path& p) : saved(std::filesystem::current_path()) {
        std::filesystem::current_path(p);
    }
    ~in_folder() { std::filesystem::current_path(saved); }
    std::filesystem::path saved;
};

// Scratch folder, captured log and the degrees-to-radians factor of a model read.
class topologi_fixture : public ::testing::Test {
protected:
    void SetUp() override { global_vars::global_vars_init(); }
    scratch_dir dir;
};

// The log text holds each of `lines`, in this order.
inline void expect_lines_in_order(const std::string& text, const std::vector<std::string>& lines) {
    std::size_t at = 0;
    for (const std::string& l : lines) {
        const std::size_t found = text.find(l, at);
        EXPECT_NE(found, std::string::npos) << "missing, or out of order: " << l << "\nlog:\n" << text;
        if (found != std::string::npos) at = found + l.size();
    }
}

// The head of the log line that reports a bad command line of the model file.
inline std::string command_line_error_at(int line) {
    return "*** ERROR ***  in command line " + std::string(12 - std::to_string(line).size(), ' ') +
           std::to_string(line) + "  Masterfile name: ";
}

// The cross-section inputs and centre lines of the example turbine's main
// bodies, in model-file order: tower, tower top, shaft, hub, blade.
struct example_bodies {
    std::vector<timoschenko_input_type> tis;
    std::vector<c2def_input_type> c2s;
};

// Reads every timoschenko_input and c2_def sub-block of the example
// turbine's model file, from the example's folder (where its data files
// are named from).
inline example_bodies read_example_bodies() {
    const std::string example = std::string(TARVIK_SOURCE_DIR) + "/examples/nrel5mw";
    in_folder here(example);
    snippet_reader r(example + "/nrel5mw.wmx");
    example_bodies b;
    command_words_type words;
    for (;;) {
        genout_tools::readline(r.mf, r.line, 0);
        genout_tools::getwords(r.line(1), words, r.mf);
        if (words.word_vec(1) == "exit") break;
        if (words.word_vec(1) != "begin") continue;
        if (words.word_vec(2) == "timoschenko_input") {
            b.tis.emplace_back();
            topologi_timoschenko::timoschenko_input(r.mf, b.tis.back());
        } else if (words.word_vec(2) == "c2_def") {
            b.c2s.emplace_back();
            topologi_c2def::c2_def_input(r.mf, b.c2s.back());
        }
    }
    return b;
}

// A centre line through the given points (x, y, z, twist in rad), as the
// c2_def reader leaves it.
inline c2def_input_type make_c2(const std::vector<std::array<double, 4>>& pts) {
    c2def_input_type c2;
    c2.nsec = static_cast<int>(pts.size());
    c2.sec.allocate(c2.nsec);
    for (int i = 1; i <= c2.nsec; ++i) {
        const auto& p = pts[static_cast<std::size_t>(i - 1)];
        c2.sec(i) = c2def_section_type{p[0], p[1], p[2], p[3], true};
    }
    return c2;
}

}  // namespace topologi_test
