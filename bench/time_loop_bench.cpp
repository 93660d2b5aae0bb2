// The time loop on the example turbine: the model of examples/nrel5mw with
// its shaft held at a fixed speed by a bearing3 in place of the free
// bearing1, the blades at a fixed pitch through their orientation on the hub,
// in a constant uniform wind, run by a host through multibodyproto::simulate
// for a fixed number of Newmark steps.
//
// Benchmarks:
//   BM_TimeLoopHeldExample: the run at 16 m/s (pitch 11.44 deg, 12.1 rpm,
//     dt 0.02 s): simulated seconds per wall-clock second, Newton iterations
//     per step and milliseconds per iteration; then a further stretch of
//     steps run by the benchmark from the library's own pieces (predictor,
//     residual parts, solver, increment) with a clock round each, giving the
//     shares of the body residual (body updates, constraints and the
//     structure's residual), the solver (Newton step and increment), the
//     aerodynamics and the load transfer between blades and rotor. Beside it
//     the bare dense Cholesky factorisation and solve of a symmetric matrix of
//     the order of the structure's degrees of freedom (LAPACK dpotrf and
//     dpotrs), once per Newton iteration: the ratio is the time of an
//     iteration over that bare call.
// Build with -DCMAKE_BUILD_TYPE=Release -DTARVIK_BUILD_BENCHMARKS=ON and run
// build/bench/bench_time_loop. The environment variable TARVIK_TIME_LOOP_STEPS
// sets the number of steps of the run (default 500, 10 s simulated);
// TARVIK_TIME_LOOP_RESULTS names a folder that gets the run's result files,
// then with channels of blade, section, tower and shaft loads and motions,
// and reports the mean aerodynamic power and thrust of the last quarter;
// TARVIK_TIME_LOOP_POINT sets the operational point as "wind pitch rpm tilt"
// (default "16 11.44 12.1 5"); TARVIK_TIME_LOOP_LIMITS sets the Newton
// iteration's convergence limits (force residual, increment, constraint
// residual; default 10 1 1e-7) and then allows 100 iterations a step.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "NUM_LIB/source/lapack_prototypes.h"
#include "bench/example_bench_support.h"
#include "bench/timing_bench_support.h"
#include "farray.h"
#include "model/aeroload/aeroload_calls.h"
#include "model/aeroload/aeroload_typesnvars.h"
#include "model/general/global_vars.h"
#include "model/loadlinker/gen_mbdy_link.h"
#include "model/genout/genout_tarvik_file.h"
#include "model/genout/genout_tools.h"
#include "model/modules/body.h"
#include "model/modules/constraint.h"
#include "model/modules/force_class.h"
#include "model/modules/solver.h"
#include "model/modules/structur.h"
#include "model/multibodyproto.h"
#include "quenmarglobals.h"
#include "tests/support/host_model.h"

namespace {

namespace fs = std::filesystem;
using bench_support::clock_type;
using bench_support::seconds;

std::string read_text(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool replace_once(std::string& s, const std::string& what, const std::string& with) {
    const std::size_t at = s.find(what);
    if (at == std::string::npos) return false;
    s.replace(at, what.size(), with);
    return true;
}

// The example model held at `omega` rad/s by a bearing3, its blades turned
// to `pitch_deg` towards feather on their hubs, its shaft tilted by
// `tilt_deg` (5 in the example), in a uniform wind of `wsp`.
// Empty when the example's lines are not where this expects them.
std::string held_example(double wsp, double pitch_deg, double omega, double tilt_deg) {
    std::string m = read_text(fs::path(TARVIK_SOURCE_DIR) / "examples" / "nrel5mw" / "nrel5mw.wmx");
    bool ok = replace_once(m,
                           "    begin bearing1;  ; rotor rotation, positive clockwise seen from upwind\n"
                           "      name shaft_rot;\n      mbdy1 towertop last;\n      mbdy2 shaft 1;\n"
                           "      bearing_vector 2 0.0 0.0 -1.0;\n    end bearing1;",
                           "    begin bearing3;\n      name shaft_rot;\n      mbdy1 towertop last;\n"
                           "      mbdy2 shaft 1;\n      bearing_vector 2 0.0 0.0 -1.0;\n      omegas " +
                               std::to_string(omega) + ";\n    end bearing3;");
    ok = ok && replace_once(m, "mbdy2_ini_rotvec_d1 0.0 0.0 -1.0 1.2671;",
                            "mbdy2_ini_rotvec_d1 0.0 0.0 -1.0 " + std::to_string(omega) + ";");
    ok = ok && replace_once(m, "mbdy2_eulerang 95.0 0.0 0.0;",
                            "mbdy2_eulerang " + std::to_string(90.0 + tilt_deg) + " 0.0 0.0;");
    ok = ok && replace_once(m, "  wsp 11.4;", "  wsp " + std::to_string(wsp) + ";");
    // Pitch towards feather turns a blade about the negative z axis of its hub.
    for (int b = 1; b <= 3 && ok; ++b)
        ok = replace_once(m,
                          "      mbdy2 blade" + std::to_string(b) + " 1;\n      mbdy2_eulerang 0.0 0.0 0.0;",
                          "      mbdy2 blade" + std::to_string(b) + " 1;\n      mbdy2_eulerang 0.0 0.0 " +
                              std::to_string(-pitch_deg) + ";");
    return ok ? m : std::string();
}

// The host's blocks: the simulation of `steps` Newmark steps of dt and one
// text output of the rotor's power and thrust; with `all_channels` also
// blade, section, tower and shaft channels of every kind the loop computes.
std::string host_blocks(int steps, double dt, bool all_channels, const std::string& limits) {
    std::ostringstream s;
    s << "begin simulation;\n  time_stop " << steps * dt << ";\n";
    if (!limits.empty()) s << "  convergence_limits " << limits << ";\n  max_iterations 100;\n";
    s << "  begin newmark;\n    deltat " << dt
      << ";\n  end newmark;\nend simulation;\nbegin output;\n  filename ./held;\n  aero time;\n  aero power;\n"
      << "  aero thrust;\n  aero omega;\n";
    if (all_channels) {
        s << "  aero torque;\n  aero alfa 1 30.0;\n  aero alfa 2 45.0;\n  aero alfa 3 60.0;\n  aero vrel 1 50.0;\n"
          << "  aero secforce 1 1 50.0;\n  aero secforce 2 2 50.0;\n  aero induc 3 1 2 40.0;\n"
          << "  aero induc 3 2 3 55.0;\n";
        for (const char* b : {"blade1", "blade2", "blade3"})
            s << "  mbdy momentvec " << b << " 1 1 " << b << ";\n  mbdy forcevec " << b << " 1 1 " << b
              << ";\n  mbdy state pos " << b << " 36 1.0 global;\n";
        s << "  mbdy state vel blade1 36 1.0 global;\n  mbdy state acc blade1 36 1.0 global;\n"
          << "  mbdy forcevec tower 1 1 tower;\n  mbdy momentvec tower 1 1 tower;\n"
          << "  mbdy state pos towertop 1 1.0 global;\n  mbdy state acc towertop 1 1.0 global;\n"
          << "  mbdy momentvec shaft 1 1 shaft;\n  mbdy momentvec hub1 1 1 hub1;\n";
    }
    s << "end output;\nexit;\n";
    return s.str();
}

// Every value the text result file gets, in full precision, row by row: the
// file itself holds six digits.
std::vector<std::vector<double>> captured_rows;
void capturing_writer(sensor_type& sensor, output_value_type& ov, std::string_view status, output_type& object) {
    if (status == "newstep") captured_rows.emplace_back();
    if ((status.empty() || status == " " || status == "1") && !captured_rows.empty())
        captured_rows.back().push_back(ov.value);
    genout_tarvik_file::put_tarvik_output(sensor, ov, status, object);
}

// The model read, its host blocks read and the model initialised in a copy of
// the example's folder; false when any of it fails.
// The operational point of the run: wind speed, pitch, rotor speed and tilt.
struct held_point {
    double wsp = 16.0, pitch_deg = 11.44, rpm = 12.1, tilt_deg = 5.0;
    std::string limits;  // the three convergence limits, when not the default ones
};

bool set_up(const std::string& folder, int steps, double dt, bool all_channels, const held_point& p) {
    std::error_code ec;
    fs::copy(fs::path(TARVIK_SOURCE_DIR) / "examples" / "nrel5mw" / "data", fs::path(folder) / "data",
             fs::copy_options::recursive, ec);
    if (ec) return false;
    const std::string model = held_example(p.wsp, p.pitch_deg, p.rpm * 3.14159265358979 / 30.0, p.tilt_deg);
    if (model.empty()) return false;
    std::ofstream(fs::path(folder) / "held.wmx") << model;
    std::ofstream(fs::path(folder) / "host.wmx") << host_blocks(steps, dt, all_channels, p.limits);
    if (::chdir(folder.c_str()) != 0) return false;
    multibodyproto::readinput("held.wmx");
    test_support::read_host_blocks("host.wmx");
    multibodyproto::initialize();
    return !quenmarglobals::error_flag;
}

// Clocks of the parts of a Newton iteration.
struct part_clock {
    double residual = 0.0, solver = 0.0, aero = 0.0, transfer = 0.0;
    int iterations = 0, steps = 0;
};

// The residual of the example in the library's order, with a clock round the
// aerodynamics and the load transfer (the model has neither drag, water, soil
// nor user libraries).
void timed_residual(int iteration, part_clock& pc) {
    auto& strc = multibodyproto::strc;
    const auto t0 = clock_type::now();
    multibodyproto::correctorandupdate(iteration == 0);
    force_class::force_class_update_all(global_vars::global.time);
    const auto t1 = clock_type::now();
    rotor_list_type* rotors = aeroload_typesnvars::rotors_gl;
    double transfer = 0.0, aero = 0.0;
    for (int i = 1; i <= rotors->nrotor; ++i) {
        rotor_link_type& rl = gen_mbdy_link::rotorslink(i);
        aeinp_type& in = aeroload_typesnvars::aeinps_gl->aeinp(i);
        const auto a = clock_type::now();
        for (int j = 1; j <= in.nblades_inp; ++j) gen_mbdy_link::genlink_update_input(rl.bladelinks(j));
        gen_mbdy_link::hublink_update_input(rl.hublink);
        const auto b = clock_type::now();
        aeroload_calls::get_aeroload(rotors->rotor(i), in, iteration == 0, true);
        const auto c = clock_type::now();
        for (int j = 1; j <= in.nblades_inp; ++j) gen_mbdy_link::genlink_update_distforce(rl.bladelinks(j));
        const auto d = clock_type::now();
        transfer += seconds(a, b) + seconds(c, d);
        aero += seconds(b, c);
    }
    const auto t2 = clock_type::now();
    for (int c = 1; c <= strc.ncstr; ++c) constraint::constraint_update_t(strc.cstr(c), global_vars::global.time);
    structur::structure_residual(strc);
    const auto t3 = clock_type::now();
    pc.residual += seconds(t0, t1) + seconds(t2, t3);
    pc.aero += aero;
    pc.transfer += transfer;
}

// One time step in the library's order of predictor, residual, convergence
// check, Newton step and increment, with the clocks of part_clock.
void timed_step(part_clock& pc) {
    multibodyproto::predictorstep();
    auto& g = global_vars::global;
    const auto& sv = body::solver_var;
    for (g.niter = 0; g.niter < sv.max_iterations;) {
        timed_residual(g.niter, pc);
        bool converged = false;
        double f = 0.0, c = 0.0, inc = 0.0;
        multibodyproto::check_convergence(converged, f, c, inc);
        if (converged) break;
        ++g.niter;
        const auto a = clock_type::now();
        solver::solver_solve(multibodyproto::strc);
        structur::structure_increment(multibodyproto::strc, sv.solver_relax);
        pc.solver += seconds(a, clock_type::now());
        ++pc.iterations;
    }
    ++pc.steps;
}

// Time of a bare dense Cholesky factorisation and solve of order n.
double bare_cholesky(int n, int repeats) {
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    farray<double, 2> a0, a;
    a0.allocate(n, n);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) a0(i, j) = u(gen);
    for (int j = 1; j <= n; ++j) a0(j, j) += 2.0 * n;
    std::vector<double> x(static_cast<std::size_t>(n), 1.0);
    const auto t0 = clock_type::now();
    for (int r = 0; r < repeats; ++r) {
        a = a0;
        int info = 0, one = 1;
        dpotrf_("U", &n, a.data(), &n, &info);
        dpotrs_("U", &n, &one, a.data(), &n, x.data(), &n, &info);
        benchmark::DoNotOptimize(x.data());
    }
    return seconds(t0, clock_type::now()) / repeats;
}

void BM_TimeLoopHeldExample(benchmark::State& state) {
    const char* env = std::getenv("TARVIK_TIME_LOOP_STEPS");
    const int steps = env != nullptr ? std::max(std::atoi(env), 10) : 500;
    const double dt = 0.02;
    const char* keep = std::getenv("TARVIK_TIME_LOOP_RESULTS");
    const std::string results = keep != nullptr ? fs::absolute(keep).string() : std::string();
    bench_support::scratch_folder scratch("tarvik_time_loop");
    if (!results.empty()) genout_tools::result_writers.tarvik_ascii = capturing_writer;
    held_point point;
    if (const char* op = std::getenv("TARVIK_TIME_LOOP_POINT")) {
        std::istringstream in(op);
        in >> point.wsp >> point.pitch_deg >> point.rpm >> point.tilt_deg;
    }
    if (const char* lim = std::getenv("TARVIK_TIME_LOOP_LIMITS")) point.limits = lim;
    if (scratch.path.empty() || !set_up(scratch.path, steps, dt, !results.empty(), point)) {
        state.SkipWithError("the held example could not be read and initialised");
        return;
    }
    double wall = 0.0;
    for (auto _ : state) {
        const auto t0 = clock_type::now();
        multibodyproto::simulate();
        wall = seconds(t0, clock_type::now());
    }
    if (!results.empty()) {
        // The result files as the run left them, and the full-precision values.
        std::error_code ec;
        fs::create_directories(results, ec);
        std::ofstream values(fs::path(results) / "held_values.txt");
        values.precision(17);
        for (const auto& row : captured_rows) {
            for (double v : row) values << ' ' << v;
            values << '\n';
        }
        for (const char* f : {"held.dat", "held.sel"})
            fs::copy_file(fs::path(scratch.path) / f, fs::path(results) / f, fs::copy_options::overwrite_existing, ec);
        if (ec) state.SkipWithError("the result files could not be kept");
        // Mean aerodynamic power and thrust over the last quarter of the run.
        double p = 0.0, t = 0.0;
        int n = 0;
        for (std::size_t r = captured_rows.size() - captured_rows.size() / 4; r < captured_rows.size(); ++r)
            if (captured_rows[r].size() >= 3) {
                p += captured_rows[r][1];
                t += captured_rows[r][2];
                ++n;
            }
        state.counters["mean_power_kW"] = n > 0 ? p / n : 0.0;
        state.counters["mean_thrust_kN"] = n > 0 ? t / n : 0.0;
    }
    // A further tenth of the run with the parts clocked.
    auto& g = global_vars::global;
    part_clock pc;
    const int extra = std::max(steps / 10, 5);
    g.time_stop += extra * dt;
    const auto t0 = clock_type::now();
    for (int k = 0; k < extra; ++k) timed_step(pc);
    const double clocked = seconds(t0, clock_type::now());
    int ndof = 0;
    for (int i = 1; i <= multibodyproto::strc.nbody; ++i) ndof += multibodyproto::strc.body(i).ntot;
    const double per_iteration = clocked / std::max(pc.iterations, 1);
    const double bare = bare_cholesky(ndof, 10);
    state.counters["sim_s_per_wall_s"] = steps * dt / wall;
    state.counters["iterations_per_step"] = static_cast<double>(pc.iterations) / pc.steps;
    state.counters["ms_per_iteration"] = per_iteration * 1e3;
    state.counters["ndof"] = ndof;
    state.counters["bare_cholesky_ms"] = bare * 1e3;
    state.counters["ratio"] = per_iteration / bare;
    state.counters["share_residual"] = pc.residual / clocked;
    state.counters["share_solver"] = pc.solver / clocked;
    state.counters["share_aero"] = pc.aero / clocked;
    state.counters["share_transfer"] = pc.transfer / clocked;
}
BENCHMARK(BM_TimeLoopHeldExample)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
