// The program on a copy of the example turbine whose rotor asks for the
// near-wake induction, with its analysis cut to one cheap command: the
// swept-blade model stops the run at the model initialisation while its fit
// tables are incomplete; the plain near-wake model initialises.
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "driver_test_support.h"
#include "utils/io/logging.h"

namespace {

using driver_test::DriverTest;
using driver_test::read_lines;

// The program run from the folder `work` on its nrel5mw.wmx, in the process
// of a death test: exit status 0 for a run without error, 2 for one that
// returned with an error; a fatal error ends with 1.
void run_in(const std::string& work) {
    if (::chdir(work.c_str()) != 0) std::_Exit(90);
    if (std::freopen((work + "/console.txt").c_str(), "w", stdout) == nullptr) std::_Exit(91);
    const char* argv[] = {"tarvik2s", "nrel5mw.wmx"};
    std::_Exit(tarvik2s_driver::run(2, argv) == 0 ? 0 : 2);
}

class NearwakeSweepRun : public DriverTest {
protected:
    // The example folder copied, its rotor on induction method 2 with the
    // given nw_sweep value, its analysis block holding save_beam_data only.
    std::string prepare(const std::string& name, int nw_sweep) {
        const std::string work = path(name);
        driver_test::copy_model(std::filesystem::path(TARVIK_SOURCE_DIR) / "examples/nrel5mw", work);
        std::string model = driver_test::read_file(work + "/nrel5mw.wmx");
        const auto replace = [&model](const std::string& what, const std::string& with) {
            const std::size_t at = model.find(what);
            EXPECT_NE(at, std::string::npos) << what;
            if (at != std::string::npos) model.replace(at, what.size(), with);
        };
        replace("  induction_method 1;", "  induction_method 2;\n  begin nearwake_method;\n    nw_sweep " +
                                          std::to_string(nw_sweep) + ";\n  end nearwake_method;");
        const std::size_t from = model.find("  save_beam_data;");
        const std::size_t to = model.find("end quenmar2;");
        EXPECT_TRUE(from != std::string::npos && to != std::string::npos);
        model.replace(from, to - from, "  save_beam_data;\n");
        driver_test::write_text(work + "/nrel5mw.wmx", model);
        return work;
    }
};

TEST_F(NearwakeSweepRun, SweptModelStopsAtInitialisationPlainModelRuns) {
    const std::string swept = prepare("swept", 1);
    EXPECT_EXIT(
        run_in(swept),
        ::testing::ExitedWithCode(1),
        "\\*\\*\\* ERROR \\*\\*\\* The swept-blade near-wake model \\(nw_sweep 1\\) of rotor .* is not available in "
        "this build: the fit coefficients of the first two trailed-vortex layers are missing");
    const auto log = read_lines(swept + "/nrel5mw.log");
    int errors = 0;
    for (const auto& l : log) errors += logging::is_error_line(l) ? 1 : 0;
    EXPECT_EQ(errors, 1);

    const std::string plain = prepare("plain", 0);
    EXPECT_EXIT(
        run_in(plain),
        ::testing::ExitedWithCode(0), "");
    const auto plain_log = read_lines(plain + "/nrel5mw.log");
    bool read = false;
    for (const auto& l : plain_log) {
        EXPECT_FALSE(logging::is_error_line(l)) << l;
        read = read || l.find("Nearwake commands read with succes") != std::string::npos;
    }
    EXPECT_TRUE(read);
}

}  // namespace
