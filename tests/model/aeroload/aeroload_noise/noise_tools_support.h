// Shared helpers of the boundary-layer extraction tests: the outputs of one
// reader call, a fatal block as the tail of standard error of a dying run,
// and the module's message unit sent to a file.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "model/aeroload/aeroload_noise/noise_tools.h"
#include "tests/support/test_files.h"
#include "utils/io/logging.h"
#include "utils/io/units.h"
#include "utils/utils/farray.h"

namespace bl_test {

// Arguments of one reader call.
struct bl_out {
    double chord = 0.0;
    double xc_surfp = 0.0;
    fixed_array<double, 2> xte, cf, dcpdx, ue, delta, dstar, theta, hk, xsep;
};

inline void read_xfoil(const std::string& file, int ipos, bl_out& o, int ibldata = 1) {
    noise_tools_mod::read_data_from_xfoil(file, ibldata, ipos, o.chord, o.xc_surfp, o.xte, o.cf, o.dcpdx, o.ue, o.delta,
                                          o.dstar, o.theta, o.hk, o.xsep);
}

inline void read_cfd(const std::string& file, const std::string& prof, int ibldata, int ipos, bl_out& o) {
    noise_tools_mod::read_data_from_cfd(file, prof, ibldata, ipos, o.chord, o.xc_surfp, o.xte, o.cf, o.dcpdx, o.ue,
                                        o.delta, o.dstar, o.theta, o.hk, o.xsep);
}

// The lines, in order, at the very end of standard error.
inline std::string block_tail(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    std::string re;
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) re += '\\';
        re += c;
    }
    return re + "$";
}

// The module's message unit sent to a file while the object lives.
class message_file {
public:
    explicit message_file(const test_support::scratch_dir& dir, int unit = 97201)
        : unit_(unit), path_(dir.file("messages.txt")), saved_(noise_tools_mod::iout_in_noise_tools) {
        units::open(unit_, path_, units::action::write);
        noise_tools_mod::iout_in_noise_tools = unit_;
    }
    ~message_file() {
        noise_tools_mod::iout_in_noise_tools = saved_;
        units::close(unit_);
    }
    message_file(const message_file&) = delete;
    message_file& operator=(const message_file&) = delete;
    std::vector<std::string> lines() const {
        units::flush(unit_);
        std::vector<std::string> out;
        std::ifstream in(path_);
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }

private:
    int unit_;
    std::string path_;
    int saved_;
};

}  // namespace bl_test

// The statement ends the run with exit status 1 and these lines last on
// standard error, where the dying run sends its log and message unit.
#define EXPECT_BL_STOP(statement, ...)                                                  \
    EXPECT_EXIT(                                                                        \
        {                                                                               \
            logging::logfile_unit = units::stderr_unit;                                 \
            noise_tools_mod::iout_in_noise_tools = units::stderr_unit;                  \
            statement;                                                                  \
        },                                                                              \
        ::testing::ExitedWithCode(1), bl_test::block_tail(std::vector<std::string>__VA_ARGS__))
