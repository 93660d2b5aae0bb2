// Every block and file reader of a table, damaged at random and read in child
// processes (tests/fuzz/fuzz_support.h).
//
// Each entry names the files a reading needs (written fresh before every
// case), the one of them that is damaged (as text lines or as bytes) and the
// reading itself, which runs in a child process in the scratch folder. A new
// reader is one more entry in `reader_table`.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "model/aeroload/aeroload_calls.h"
#include "model/aeroload/aeroload_noise/aeroload_noise.h"
#include "model/aeroload/aeroload_noise/noise_annex_mod.h"
#include "model/aeroload/aeroload_noise/noise_tools.h"
#include "model/aeroload/aeroload_noise/read_file_mod.h"
#include "model/dispatch/dll_calls.h"
#include "model/dispatch/genout_master_output.h"
#include "model/general/global_vars.h"
#include "model/genout/genout_tools.h"
#include "model/hydroload/hydroload_calls.h"
#include "model/modules/damping_fit.h"
#include "model/modules/superelement.h"
#include "model/multibodyproto.h"
#include "model/soil/soil_calls.h"
#include "model/windturb/ainslie.h"
#include "model/windturb/windturb_calls.h"
#include "model/windturb/windturb_mann.h"
#include "model/windturb/windturb_typesnvars.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/model/aeroload/aeroload_noise/noise_rotor_support.h"
#include "tests/model/aeroload/aeroload_noise/noise_step_support.h"
#include "tests/support/test_data.h"
#include "utils/io/logging.h"
#include "utils/io/units.h"

namespace fs = std::filesystem;
using namespace fuzz_support;

namespace {

struct reader_entry {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;  // file name, intact content
    std::string target;                                        // the file that is damaged
    bool binary = false;
    long cases = 100;                   // of the short pass
    std::function<std::string()> read;  // the reading; what it returns is an inconsistency
    // Damaged contents of the target read in every pass after the random
    // ones: the inputs that earlier passes found at fault.
    std::vector<std::string> fixed = {};
};

// The text with its first "what" replaced by "with".
std::string replaced(std::string text, const std::string& what, const std::string& with) {
    const std::size_t at = text.find(what);
    if (at != std::string::npos) text.replace(at, what.size(), with);
    return text;
}

// A block file handed to its reader the way the master reader hands it: the
// opening "begin" line read.
std::string read_block(const std::string& file, const std::function<void(masterfile_type*&)>& reader) {
    masterfile_type main;
    main.name = file;
    main.unit = 97903;
    if (units::open(main.unit, file, units::action::read) != 0) return "block file did not open";
    masterfile_type* mf = &main;
    line_type line;
    genout_tools::readline(mf, line, -1);
    reader(mf);
    return {};
}

// The time frame of a host that has read its simulation block.
void host_time(double deltat, double time_stop) {
    global_vars::global_vars_init();
    global_vars::global.deltat = deltat;
    global_vars::global.time_stop = time_stop;
    global_vars::global.time = 0.0;
}

// A component file of a turbulence box: single-precision values, z fastest.
std::string box_bytes(int nx, int ny, int nz, double scale) {
    std::vector<float> v;
    for (int x = 1; x <= nx; ++x)
        for (int y = 1; y <= ny; ++y)
            for (int z = 1; z <= nz; ++z) v.push_back(static_cast<float>(scale * std::sin(0.7 * x + 0.3 * y - 0.2 * z)));
    return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(float));
}

std::string wind_required(const std::string& turb, const std::string& shadow) {
    return "  density 1.225 ;\n  wsp 8 ;\n  tint 0.1 ;\n  horizontal_input 1 ;\n  windfield_rotations 0 0 0 ;\n"
           "  center_pos0 0 0 -90 ;\n  shear_format 1 0 ;\n  turb_format " + turb + " ;\n  tower_shadow_method " +
           shadow + " ;\n";
}

// Reads the wind block, and where the model needs no structure sets the wind
// up and asks for it at a few places and times.
std::string read_wind(const std::string& file) {
    host_time(0.125, 2.0);
    windturb_mann::open_retry_wait = 0.0;
    std::string why = read_block(file, [](masterfile_type*& mf) { windturb_calls::windinput(mf); });
    if (!why.empty()) return why;
    const auto& w = windturb_typesnvars::gwsd;
    if (w.tower_shadow_method < 0 || w.tower_shadow_method > 2 || w.turb_format < 0 || w.turb_format > 1) return why;
    windturb_calls::getwindspeed_init();
    for (int step = 0; step <= 6; ++step) {
        global_vars::global.time = 0.3 * step;
        for (const vec3& p : {vec3{0, 0, -90}, vec3{1.5, 6.0, -50.0}, vec3{-3, 2, -10}}) {
            const double pos[3] = {p(1), p(2), p(3)};
            double wsp[3] = {0, 0, 0};
            const std::int32_t shadow = -1;
            GETWINDSPEED(pos, wsp, &shadow);
        }
    }
    return why;
}

std::string bl_table_text() {
    std::ostringstream o;
    o << "# boundary-layer table\n#\n#\n#\n1 1\n# thicknesses\n2\n";
    for (double t : {15.0, 30.0}) {
        std::string l = std::to_string(t);
        l.resize(48, ' ');
        o << "# thickness\n" << l << 0.02 + t / 1000 << " " << 0.1 + t / 1000 << "\n# Reynolds numbers\n2\n";
        for (double re : {1e6, 3e6}) {
            o << "# Re\n" << re << "\n# angles\n2\n";
            for (double a : {-4.0, 6.0}) {
                o << a << "\n";
                for (int s = 1; s <= 2; ++s) {
                    for (int v = 1; v <= 8; ++v) o << 0.001 * v + 0.01 * s + 0.0001 * a << " ";
                    o << "\n";
                }
            }
        }
    }
    return o.str();
}

std::string lt_table_text() {
    std::ostringstream o;
    o << "#\n#\n#\n#\n#\n1 3\n#\n2\n";
    for (double t : {15.0, 30.0}) {
        o << "#\n" << t << "\n0.001 0.002 0.003\n-0.002 -0.004 -0.006\n#\n2\n";
        for (double re : {1e6, 3e6}) {
            o << "#\n" << re << "\n#\n2\n";
            for (double a : {-4.0, 6.0}) o << a << "\n" << 0.1 * a << " " << 0.01 + 1e-9 * re << "\n0.1 0.2 0.3\n";
        }
    }
    return o.str();
}

// The noise tables read, then looked up at a few sections.
std::string read_noise_tables(bool boundary_layer) {
    using namespace aeroload_noise;
    tanid.noise_active = true;
    tanid.bldata_filename = "bl.dat";
    tanid.loading_data_filename = "lt.dat";
    units::open(97904, "noise.log", units::action::write);
    tanod.iolog = 97904;
    if (boundary_layer) {
        read_input_bldata();
        for (double t : {10.0, 15.0, 22.0, 30.0, 40.0})
            for (double a : {-10.0, 0.0, 6.0}) {
                if (!tanid.noise_active) return {};
                double tr1 = 0, tr10 = 0;
                interp_input_titrel(t, tr1, tr10);
                fixed_array<double, 2> ue, cf, dcp, delta, dstar, theta, xtr, xsep;
                farray<double, 2> ydp, uyp, kinep, epsip;
                interp_input_bldata(t, 2e6, a, ue, cf, dcp, delta, dstar, theta, xtr, xsep, 0, ydp, uyp, kinep, epsip);
            }
    } else {
        read_input_ltdata();
        for (double t : {10.0, 15.0, 22.0, 30.0, 40.0})
            for (double a : {-10.0, 0.0, 6.0}) {
                if (!tanid.noise_active) return {};
                double cl = 0, cd = 0, xp[3], yp[3], cp[3];
                interp_input_ltdata(t, 2e6, a, cl, cd, 3, xp, yp, cp);
            }
    }
    return {};
}

// ---- Damping-fit answer, boundary-layer files of the noise tools, noise store ----

// A clamped rod of two elements whose damping is fitted: twelve coefficients.
std::string dfit_model_text() {
    return "begin new_wmx_structure;\n  begin main_body;\n    name rod;\n    type timoschenko;\n    nbodies 1;\n"
           "    gravity 0.0;\n    node_distribution c2_def;\n    damping_file ./fit.bin;\n"
           "    begin timoschenko_input;\n      filename ./tower_st.dat;\n      set 1 1;\n    end timoschenko_input;\n"
           "    begin c2_def;\n      nsec 3;\n      sec 1 0.0 0.0 0.0 0.0;\n      sec 2 0.0 0.0 -2.0 0.0;\n"
           "      sec 3 0.0 0.0 -4.0 0.0;\n    end c2_def;\n  end main_body;\n"
           "  begin orientation;\n    begin base;\n      mbdy rod;\n      inipos 0.0 0.0 0.0;\n"
           "      mbdy_eulerang 0.0 0.0 0.0;\n    end base;\n  end orientation;\n"
           "  begin constraint;\n    begin fix0;\n      mbdy rod;\n    end fix0;\n  end constraint;\n"
           "end new_wmx_structure;\nbegin damping_fit;\n  damping_file ./fit.bin;\n  mode_damp 1 0.02;\n"
           "end damping_fit;\nexit;\n";
}

// The solver's answer: the count of coefficients, one column, the values.
std::string dfit_answer_bytes(int n, double value) {
    const std::int32_t head[2] = {n, 1};
    std::string b(reinterpret_cast<const char*>(head), sizeof head);
    for (int i = 1; i <= n; ++i) {
        const double v = value * i;
        b.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    return b;
}

// The fit as far as its answer and the damping file made from it; the file
// must hold its header, the rod's entry and finite element matrices.
std::string read_dfit_answer() {
    multibodyproto::readinput("m.wmx");
    multibodyproto::initialize();
    damping_fit::cmd_solver.reset();
    damping_fit::fit_work_type w;
    damping_fit::damping_fit_setup(w);
    damping_fit::damping_fit_equations(w);
    if (w.n != 12) return "the rod gives " + std::to_string(w.n) + " coefficients";
    damping_fit::damping_fit_exchange(w);
    damping_fit::damping_fit_write(w);
    const std::string d = read_file("fit.bin");
    if (d.size() != 12u + 260u + 2u * 1152u) return "damping file of " + std::to_string(d.size()) + " bytes";
    for (std::size_t at = 12 + 260; at < d.size(); at += 8) {
        double v = 0.0;
        std::memcpy(&v, d.data() + at, 8);
        if (!std::isfinite(v)) return "damping file holds a value that is not finite";
    }
    return {};
}

// Seven surface points of an airfoil from the upper trailing edge over the
// leading edge to the lower one: s, x, y, Ue, dstar, theta, delta, Hk, Cf, Cp.
std::string xfoil_table_text() {
    const double x[7] = {1.0, 0.9, 0.5, 0.0, 0.5, 0.9, 1.0};
    const double y[7] = {0.01, 0.02, 0.06, 0.0, -0.04, -0.01, -0.005};
    const double cf[7] = {0.001, 0.003, 0.004, 0.0, -0.002, 0.001, -0.001};
    const double cp[7] = {0.2, 0.1, -0.5, 1.0, -0.2, 0.15, 0.2};
    std::ostringstream o;
    o << "# 7\n";
    for (int i = 1; i <= 7; ++i)
        o << i << " " << x[i - 1] << " " << y[i - 1] << " " << 1.0 + 0.1 * i << " " << 0.001 * i << " " << 0.0005 * i
          << " " << 0.01 * i << " " << 1.5 + 0.1 * i << " " << cf[i - 1] << " " << cp[i - 1] << "\n";
    return o.str();
}

// The CFD surface file of the same kind of airfoil (point, x, y, Cf, delta,
// Ue, xe, ye, Cp) and the profile file of its points: a count line (points
// in columns 3-6, profile length in 10-13), then per point a line, its
// records (row, point, y, u, du, k, epsilon) and a closing line.
std::string cfd_surface_text() {
    const double p[7][8] = {{1.0, 0.0, 0.001, 0.04, 1.0, 1.0, 0.0, 0.2},    {0.9, 0.02, 0.002, 0.08, 1.1, 0.9, 0.05, 0.1},
                            {0.4, 0.06, 0.003, 0.12, 1.2, 0.4, 0.1, -0.4},  {0.0, 0.0, 0.0, 0.16, 1.3, 0.0, 0.0, 1.0},
                            {0.4, -0.04, 0.003, 0.2, 1.4, 0.4, -0.09, -0.3}, {0.9, -0.01, -0.002, 0.24, 1.5, 0.9, -0.04, 0.05},
                            {1.0, 0.0, -0.001, 0.28, 1.6, 1.0, 0.0, 0.2}};
    std::ostringstream o;
    o << "# 7 points\n";
    for (int i = 1; i <= 7; ++i) {
        o << i;
        for (double v : p[i - 1]) o << " " << v;
        o << "\n";
    }
    return o.str();
}

std::string cfd_profile_text() {
    std::ostringstream o;
    o << "Boundary-layer profiles\nNW   7 NY   4\n";
    for (int i = 1; i <= 7; ++i) {
        o << "# surface point " << i << "\n";
        for (int k = 1; k <= 4; ++k)
            o << k << " " << i << " " << 0.01 * i * (k - 1) << " " << (k - 1) / 3.0 << " 7 " << 0.1 * k + i << " "
              << 0.01 * k * i << "\n";
        o << "#\n";
    }
    return o.str();
}

// A raw look-up table of two thicknesses, two Reynolds numbers each and
// two or three angles of attack: eight values of each side per angle.
std::string raw_bl_table_text() {
    std::ostringstream o;
    o << "# Raw boundary-layer table\n# line 2\n# line 3\n# line 4\n1   table kind\n# thicknesses\n2\n";
    for (double t : {15.0, 30.0}) {
        o << "# thickness\n" << t << "\n# Reynolds numbers\n2\n";
        for (double re : {1e6, 3e6}) {
            const std::vector<double> aoa = re < 2e6 ? std::vector<double>{-4.0, 6.0} : std::vector<double>{-4.0, 2.0, 8.0};
            o << "# Reynolds number\n" << re << "\n# angles of attack\n" << aoa.size() << "\n";
            for (double a : aoa) {
                o << a << "\n";
                for (int s = 1; s <= 2; ++s) {
                    for (int q = 1; q <= 8; ++q) o << " " << q + 10.0 * s + 0.01 * t + 1e-7 * re + 0.5 * a;
                    o << "\n";
                }
            }
        }
    }
    return o.str();
}

// The module's messages go to the log of the reading.
void noise_tools_to_log() {
    noise_tools_mod::iout_in_noise_tools = logging::logfile_unit;
    noise_tools_mod::iont = logging::logfile_unit;
}

// The XFOIL reader at the trailing edge, at a chordwise point and again at
// the points it kept.
std::string read_xfoil_table() {
    noise_tools_to_log();
    double chord = 0, xc = 0;
    fixed_array<double, 2> xte, cf, dcpdx, ue, delta, dstar, theta, hk, xsep;
    for (int ipos : {1, 2, 3}) {
        xc = 0.4;
        noise_tools_mod::read_data_from_xfoil("xfoil.dat", 1, ipos, chord, xc, xte, cf, dcpdx, ue, delta, dstar, theta,
                                              hk, xsep);
        if (noise_tools_mod::ny != 1 || !noise_tools_mod::yd.allocated()) return "no one-point results";
    }
    return {};
}

// The CFD reader at the trailing edge and at a chordwise point; the
// thickness file is written in the scratch folder.
std::string read_cfd_tables() {
    noise_tools_to_log();
    double chord = 0, xc = 0;
    fixed_array<double, 2> xte, cf, dcpdx, ue, delta, dstar, theta, hk, xsep;
    for (int ipos : {1, 2}) {
        xc = 0.4;
        noise_tools_mod::read_data_from_cfd("surface.dat", "profiles.dat", 2, ipos, chord, xc, xte, cf, dcpdx, ue,
                                            delta, dstar, theta, hk, xsep);
        if (noise_tools_mod::yd.size(1) != std::max(noise_tools_mod::ny, 0)) return "profile arrays of another length";
    }
    return {};
}

// The raw look-up table read, then looked up inside, between and beyond
// its nodes.
std::string read_raw_bl_table() {
    noise_tools_to_log();
    noise_tools_mod::read_raw_bldata("raw_bl.dat");
    fixed_array<double, 2> ue, cf, dcpdx, delta, dstar, theta, xtr, xsep;
    for (double t : {10.0, 15.0, 22.0, 30.0, 40.0})
        for (double re : {5e5, 2e6, 4e6})
            for (double a : {-10.0, 0.0, 6.0, 12.0})
                noise_tools_mod::interp_raw_bldata(t, re, a, ue, cf, dcpdx, delta, dstar, theta, xtr, xsep);
    return {};
}

// The noise state of a replay the way the set-up leaves it: noise on in
// `mode`, one-third octave bands, one observer, three blades of three
// sections in the rotor plane 80 m above the ground, every source model off.
void noise_replay_state(int mode, bool files) {
    namespace an = aeroload_noise;
    noise_rotor::reset_noise();
    if (files) {
        an::tanod.iolog = 97905;
        units::open(an::tanod.iolog, "log/noise.log", units::action::write);
    }
    global_vars::global = global_vars::global_type{};
    global_vars::global.deltat = 0.02;
    an::tanid.noise_azimuth_sectors = 4;
    noise_step::prepare_noise_state({3, 3, 3}, 1, mode, files);
}

// A store of six steps of a turning rotor, made by the store writer.
std::string noise_store_bytes() {
    namespace an = aeroload_noise;
    noise_replay_state(2, false);
    an::noise_state_type& st = an::tanod;
    char tmpl[] = "/tmp/tarvik_store_XXXXXX";
    const fs::path dir = ::mkdtemp(tmpl);
    an::io_store = 97906;
    units::open(an::io_store, (dir / "store.dat").string(), units::action::write);
    for (int step = 0; step < 6; ++step) {
        const double theta = step * an::pival / 6.0;
        for (int b = 1; b <= 3; ++b)
            for (int s = 1; s <= 3; ++s) {
                const double psi = theta + (b - 1) * an::twopi / 3.0, r = 10.0 * s;
                st.radius(b, s) = r;
                st.chord(b, s) = 2.0;
                st.thick(b, s) = 24.0;
                st.aoa(b, s) = 5.0;
                st.cl(b, s) = 1.0;
                st.cd(b, s) = 0.01;
                st.xsep(b, s) = 9e99;
                const vec3 p{-r * std::sin(psi), 0.0, -80.0 - r * std::cos(psi)};
                for (int c = 1; c <= 3; ++c) {
                    st.pos_g(b, s, c) = p(c);
                    st.tgs(b, s, c, c) = 1.0;
                }
                st.wsp(b, s, 1) = 8.0;
            }
        an::timer = 0.1 * (step + 1);
        an::store_write_step();
    }
    units::close(an::io_store);
    const std::string bytes = read_file(dir / "store.dat");
    std::error_code ec;
    fs::remove_all(dir, ec);
    noise_rotor::reset_noise();
    global_vars::global = global_vars::global_type{};
    return bytes;
}

// The replay of the store in the sector-averaging mode; it ends the process
// itself: exit status 0 when replayed, 1 with its error line when not.
std::string replay_noise_store() {
    namespace an = aeroload_noise;
    fs::create_directories("res");
    fs::create_directories("log");
    noise_replay_state(4, true);
    an::io_store = 97906;
    if (units::open(an::io_store, "store.dat", units::action::read) != 0) return "store did not open";
    rotor_type r = noise_rotor::make_rotor({3, 3, 3});
    an::aeronoise_replay(r);
}

// ---- Plyx turbulence boxes and the wake of upstream turbines ----
//
// A plyx component file: the header (five unused words, a title, the grid
// counts, the radii, time step, mean wind, intensity and length scale), then
// `n2t` records of 1 + nat x nst stored integers, centre first.
std::string plyx_bytes(int nst, int nat, int n2t, float dtt, double phase) {
    std::string b;
    auto i16 = [&](int v) {
        const std::int16_t x = static_cast<std::int16_t>(v);
        b.append(reinterpret_cast<const char*>(&x), 2);
    };
    auto r4 = [&](float v) { b.append(reinterpret_cast<const char*>(&v), 4); };
    for (int i = 0; i < 5; ++i) i16(7);
    std::string title = "fuzz plyx series";
    title.resize(40, ' ');
    b += title;
    const int nvt = 1 + nat * nst;
    for (int v : {nst, nat, nvt, n2t, 100}) i16(v);
    for (int r = 1; r <= nst; ++r) r4(static_cast<float>(10 * r));
    for (float v : {dtt, 8.0f, 0.1f, 30.0f}) r4(v);
    for (int i = 1; i <= n2t; ++i)
        for (int m = 1; m <= nvt; ++m) i16(static_cast<int>(std::lround(100.0 * std::sin(0.7 * i + 0.3 * m + phase))));
    return b;
}

// The wind block read, the wind set up (its box, its wake sources) and asked
// for at the given points over a time long enough to move the plyx buffer on.
// The host's rotor is 20 m across.
std::string read_wind_over_time(const std::string& file, const std::vector<vec3>& points) {
    host_time(0.25, 8.0);
    global_vars::global.max_rotor_diameter = 20.0;
    windturb_mann::open_retry_wait = 0.0;
    std::string why = read_block(file, [](masterfile_type*& mf) { windturb_calls::windinput(mf); });
    if (!why.empty()) return why;
    const auto& w = windturb_typesnvars::gwsd;
    // Shadows on main bodies need a structure.
    if (w.tower_shadow_method < 0 || w.tower_shadow_method > 2 || w.turb_format < 0 || w.turb_format > 2) return why;
    windturb_calls::getwindspeed_init();
    for (int step = 0; step <= 30; ++step) {
        global_vars::global.time = 0.25 * step;
        for (const vec3& p : points) {
            const double pos[3] = {p(1), p(2), p(3)};
            double wsp[3] = {0, 0, 0};
            const std::int32_t shadow = -1;
            GETWINDSPEED(pos, wsp, &shadow);
            for (double c : wsp)
                if (!std::isfinite(c)) return "wind speed not finite";
        }
    }
    windturb_calls::closewind();
    return why;
}

std::vector<reader_entry> reader_table() {
    const std::string plugins = TARVIK_FUZZ_PLUGINS;
    std::vector<reader_entry> t;

    // Output blocks of every data format, with the channels of the time loop.
    t.push_back({"output block",
                 {{"output.wmx",
                   "begin output ;\n  filename ./res/text ;\n  deltat 0.1 ;\n  general time ;\n"
                   "  general harmonic 2.0 0.5 1.0 $calc(*2=+1) $name(Harmonic x2+1) ;\n"
                   "  general constant 3.5 $name(Three and a half) $unit(kN) $desc(A constant load) ;\n"
                   "  data_format tarvik_binary ;\n  time 0.2 0.6 ;\n  buffer 10 ;\n"
                   "  data_format plyx_int 0.5 ;\n  data_format gtsdf ;\n  data_format gtsdf64 ;\n"
                   "  general step 0.1 1 2 ;\nend output ;\n"}},
                 "output.wmx", false, 300, [] {
                     host_time(0.01, 1.0);
                     output_type object;
                     return read_block("output.wmx",
                                       [&](masterfile_type*& mf) { genout_master_output::masteroutput(mf, object); });
                 }});
    // Time windows far outside the run.
    for (const char* window : {"time 1e9 0.6", "time 1e300 0.6", "time 21474836.47 0.6", "time -1e9 0.6",
                               "time 0.2 1e9", "time 0.2 -1e9", "time 1e9 1e9", "time -1e300 -1e300"})
        t.back().fixed.push_back(replaced(t.back().files[0].second, "time 0.2 0.6", window));
    // User-library blocks of both array interfaces (read, not loaded).
    t.push_back({"dll block",
                 {{"dll.wmx",
                   "begin dll ;\n  begin tarvik_dll ;\n    name echo ;\n    filename " + plugins + "/tarvik_echo.so ;\n"
                   "    dll_subroutine echo ;\n    deltat 0.06 ;\n    arraysizes 2 2 ;\n    init_string abc ;\n"
                   "    begin output ;\n      general time ;\n      general constant 2.5 ;\n    end output ;\n"
                   "    begin actions ;\n      general quake 1 ;\n      general printvar ;\n    end actions ;\n"
                   "  end tarvik_dll ;\n  begin type2_dll ;\n    name t2 ;\n    filename " + plugins + "/type2_lib.so ;\n"
                   "    deltat 0.1 ;\n    dll_subroutine_init Initialize ;\n    arraysizes_init 3 1 ;\n"
                   "    begin init ;\n      constant 1 2 ;\n      constant 2 3 ;\n      constant 3 0.5 ;\n    end init ;\n"
                   "    dll_subroutine_update Update ;\n    arraysizes_update 2 3 ;\n    init_string hello ;\n"
                   "    begin output ;\n      general time ;\n    end output ;\n"
                   "    begin actions ;\n      general printvar ;\n      general quake 2 ;\n    end actions ;\n"
                   "  end type2_dll ;\nend dll ;\n"}},
                 "dll.wmx", false, 250, [] {
                     host_time(0.02, 1.0);
                     return read_block("dll.wmx", [](masterfile_type*& mf) { dll_calls::dll_input(mf); });
                 }});
    // The wind block with a turbulence box and the potential-flow tower shadow;
    // the jet shadow; the shadows on tower main bodies (read only).
    const std::string box_u = box_bytes(16, 4, 4, 1.0), box_v = box_bytes(16, 4, 4, 0.5);
    const std::string mann_block =
        "begin wind ;\n" + wind_required("1", "1") +
        "  scale_time_start 0 ;\n  iec_gust eog 2 30 5 10.5 ;\n  wind_ramp_abs 0 1 0 1 ;\n  wind_ramp_factor 0 10 0 1 ;\n"
        "  begin tower_shadow_potential ;\n    tower_offset 0 ;\n    nsec 2 ;\n    radius 0 3 ;\n    radius -20 2 ;\n"
        "  end tower_shadow_potential ;\n"
        "  begin mann ;\n    filename_u box_u.bin ;\n    filename_v box_v.bin ;\n    box_dim_u 16 2 ;\n"
        "    box_dim_v 4 3 ;\n    box_dim_w 4 3 ;\n    std_scaling 1 0.8 0.5 ;\n  end mann ;\nend wind ;\n";
    t.push_back({"wind block with turbulence box and tower shadow",
                 {{"wind.wmx", mann_block}, {"box_u.bin", box_u}, {"box_v.bin", box_v}},
                 "wind.wmx", false, 250, [] { return read_wind("wind.wmx"); }});
    // Box positions far down the box on the centre line of the scaling.
    for (const auto& [line, value] : std::vector<std::pair<std::string, std::string>>{
             {"wsp 8 ;", "wsp 2147483647 ;"}, {"wsp 8 ;", "wsp -2147483647 ;"}, {"wsp 8 ;", "wsp 1e300 ;"},
             {"scale_time_start 0 ;", "scale_time_start 1e12 ;"}})
        t.back().fixed.push_back(replaced(mann_block, line, value));
    t.push_back({"turbulence box file",
                 {{"wind.wmx", mann_block}, {"box_u.bin", box_u}, {"box_v.bin", box_v}},
                 "box_u.bin", true, 150, [] { return read_wind("wind.wmx"); }});
    t.push_back({"wind block with jet tower shadow",
                 {{"wind.wmx", "begin wind ;\n" + wind_required("0", "2") +
                                   "  begin tower_shadow_jet ;\n    nsec 2 ;\n    tower_offset 10 ;\n"
                                   "    radius 0 3 0.6 ;\n    radius -80 2 0.8 ;\n  end tower_shadow_jet ;\n"
                                   "  begin turb_export ;\n    filename_u exp_u.bin ;\n    samplefrq 2 ;\n"
                                   "    time_start 0 ;\n    nsteps 4 ;\n    box_dim_v 2 2 ;\n    box_dim_w 2 2 ;\n"
                                   "  end turb_export ;\nend wind ;\n"}},
                 "wind.wmx", false, 150, [] { return read_wind("wind.wmx"); }});
    t.push_back({"wind block with tower shadows on main bodies",
                 {{"wind.wmx", "begin wind ;\n" + wind_required("0", "3") +
                                   "  begin tower_shadow_potential_2 ;\n    nsec 2 ;\n    radius 0 3 ;\n"
                                   "    radius 20 2 ;\n    tower_mbdy_link tower ;\n  end tower_shadow_potential_2 ;\n"
                                   "  begin tower_shadow_jet2 ;\n    nsec 2 ;\n    radius 0 3 0.6 ;\n"
                                   "    radius 20 2 0.8 ;\n    tower_mbdy_link tower ;\n  end tower_shadow_jet2 ;\n"
                                   "end wind ;\n"}},
                 "wind.wmx", false, 100, [] {
                     host_time(0.1, 1.0);
                     return read_block("wind.wmx", [](masterfile_type*& mf) { windturb_calls::windinput(mf); });
                 }});
    // The plyx box: the sub-block of the wind block and the u component file.
    const std::string plyx_block =
        "begin wind ;\n" + wind_required("2", "1") +
        "  scale_time_start 0 ;\n"
        "  begin tower_shadow_potential ;\n    tower_offset 0 ;\n    nsec 2 ;\n    radius 0 3 ;\n    radius -20 2 ;\n"
        "  end tower_shadow_potential ;\n"
        "  begin plyx ;\n    filename_u plyx_u.bin ;\n    filename_v plyx_v.bin ;\n    filename_w plyx_w.bin ;\n"
        "    std_scaling 1 0.8 0.5 ;\n  end plyx ;\nend wind ;\n";
    const std::vector<std::pair<std::string, std::string>> plyx_files = {
        {"wind.wmx", plyx_block},
        {"plyx_u.bin", plyx_bytes(2, 4, 48, 0.25f, 0.0)},
        {"plyx_v.bin", plyx_bytes(2, 4, 48, 0.25f, 1.0)},
        {"plyx_w.bin", plyx_bytes(2, 4, 48, 0.25f, 2.0)}};
    // Points about the rotor, up- and downstream, and one beyond the outermost ring.
    const std::vector<vec3> rotor_points = {vec3{0, 0, -90}, vec3{1.5, 6.0, -80.0}, vec3{-3, 2, -95},
                                            vec3{-2, -4, -110}, vec3{25, 0, -90}};
    t.push_back({"wind block with plyx box", plyx_files, "wind.wmx", false, 150,
                 [=] { return read_wind_over_time("wind.wmx", rotor_points); }});
    t.push_back({"plyx box file", plyx_files, "plyx_u.bin", true, 150,
                 [=] { return read_wind_over_time("wind.wmx", rotor_points); }});
    // The wake of two upstream turbines: deficits from a user file, meandering
    // paths from a Mann box, micro turbulence from another.
    const std::string wake_block =
        "begin wind ;\n" + wind_required("0", "0") +
        "  begin wake ;\n    nsource 2 ;\n    source_pos 5 -100 -90 ;\n    source_pos -5 -200 -80 ;\n"
        "    op_data 1.2 0 ;\n    tint_meander 0.1 ;\n    ble_parameters 0.1 0.008 0 ;\n"
        "    use_specific_deficit_file deficit.dat ;\n    write_final_deficits final.txt ;\n"
        "    multiple_deficit_method 2 ;\n    microturb_factors 0.6 0.35 ;\n"
        "    begin mann_meanderturb ;\n      filename_u box_u.bin ;\n      filename_v box_v.bin ;\n"
        "      filename_w box_w.bin ;\n      box_dim_u 16 2 ;\n      box_dim_v 4 3 ;\n      box_dim_w 4 3 ;\n"
        "      factor_scaling 1 1 1 ;\n    end mann_meanderturb ;\n"
        "    begin mann_microturb ;\n      filename_u box_u.bin ;\n      filename_v box_v.bin ;\n"
        "      filename_w box_w.bin ;\n      box_dim_u 16 2 ;\n      box_dim_v 4 3 ;\n      box_dim_w 4 3 ;\n"
        "      factor_scaling 1 1 1 ;\n    end mann_microturb ;\n"
        "  end wake ;\nend wind ;\n";
    const std::string deficit_file =
        "user deficit of a 40 m rotor\nr/R u/U\n# 5 40\n0 0.6\n0.5 0.7\n1.0 0.85\n1.5 0.95\n2.0 1.0\n";
    const std::vector<std::pair<std::string, std::string>> wake_files = {
        {"wind.wmx", wake_block},
        {"deficit.dat", deficit_file},
        {"box_u.bin", box_u},
        {"box_v.bin", box_v},
        {"box_w.bin", box_bytes(16, 4, 4, 0.25)}};
    // Points in both wakes, at their edges, upwind of a source and beside the wakes.
    const std::vector<vec3> wake_points = {vec3{0, 0, -90}, vec3{1.5, 6.0, -80.0}, vec3{-3, 2, -95},
                                           vec3{30, -150, -60}, vec3{-2, 40, -110}};
    t.push_back({"wind block with wake", wake_files, "wind.wmx", false, 150,
                 [=] { return read_wind_over_time("wind.wmx", wake_points); }});
    t.push_back({"wake deficit file", wake_files, "deficit.dat", false, 150,
                 [=] { return read_wind_over_time("wind.wmx", wake_points); }});
    // The wake march of the eddy-viscosity model: its parameter file and
    // initial profile.
    const std::string wake_param = "'profile.dat'\n0.015\n0.16\n0.1\n6\n1\n2\n0.5\n0.05\n2\n2.0\n5.0\n2\n1\n2\n";
    const std::string wake_profile = "0.0 0.6\n0.2 0.65\n0.4 0.75\n0.6 0.85\n0.8 0.95\n1.0 1.0\n";
    t.push_back({"wake parameter file",
                 {{"wake-vel-inparam.dat", wake_param}, {"profile.dat", wake_profile}},
                 "wake-vel-inparam.dat", false, 100, [] {
                     ainslie::readparamin();
                     return std::string();
                 }});
    t.push_back({"wake initial profile",
                 {{"wake-vel-inparam.dat", wake_param}, {"profile.dat", wake_profile}},
                 "profile.dat", false, 100, [] {
                     ainslie::readparamin();
                     return std::string();
                 }});
    // Water properties and hydro elements with their section tables.
    t.push_back({"hydro block",
                 {{"hydro.wmx",
                   "begin hydro ;\n begin water_properties ;\n  rho 1025 ;\n  mwl -2.5 ;\n  gravity 9.8 ;\n"
                   "  current 2 1.5 0.2 90 ;\n  wave_direction 30 ;\n  mudlevel 30 ;\n end water_properties ;\n"
                   " begin hydro_element ;\n  mbdy_name pile ;\n  hydrosections uniform 10 ;\n  nsec 3 ;\n"
                   "  sec 0 1 1.2 0.8 0.8 1.0 0.02 0.1 0.2 0.3 0.4 0.05 ;\n  sec 5 1 1.2 0.8 0.8 1.0 0.02 ;\n"
                   "  sec 10 1 1.2 0.8 0.8 1.0 0.02 0 0 0 0 0 0.5 ;\n end hydro_element ;\n"
                   " begin hydro_element ;\n  body_name jacket ;\n  hydrosections auto 1.6 ;\n  sec_type 2 ;\n"
                   "  nsec 2 ;\n  sec 0 3 2 1 1 1 1 1 2 2 1 1 0 0 0 ;\n  sec 4 3 2 1 1 1 1 1 2 2 1 1 ;\n"
                   "  buoyancy 1.5 ;\n  update_states 2 ;\n  update_kinematics 0.9 ;\n end hydro_element ;\n"
                   "end hydro ;\n"}},
                 "hydro.wmx", false, 200, [] {
                     return read_block("hydro.wmx", [](masterfile_type*& mf) { hydroload_calls::hydroload_input(mf); });
                 }});
    // Soil elements and their spring tables.
    const std::string soil_table =
        "soil springs of a pile\n#2\naxial\n2 3\n0.0 0.005 0.02\n30.0 0.0 20.0 32.0\n0.0  0.0 5.0 8.0\n"
        "#1   lateral set\nlateral\n3 4\n0.0 0.01\n 0.05 0.2\n0.0  0.0 10.0 30.0 40.0\n30.0 0.0 90.0 270.0 360.0\n"
        "10.0 0.0 50.0,150.0 200.0\n";
    const std::string soil_block =
        "begin soil ;\n begin soil_element ;\n  mbdy_name monopile ;\n  datafile soil.dat ;\n"
        "  soilsections uniform 2.5 ;\n  set 1 ;\n  set 2.9 ;\n  damping_k_factor 0.01 ;\n end soil_element ;\n"
        " begin soil_element ;\n  body_name pile ;\n  datafile soil.dat ;\n  soilsections linear 4 ;\n  set 2 ;\n"
        " end soil_element ;\nend soil ;\n";
    t.push_back({"soil block", {{"soil.wmx", soil_block}, {"soil.dat", soil_table}}, "soil.wmx", false, 150, [] {
                     return read_block("soil.wmx", [](masterfile_type*& mf) { soil_calls::soil_input(mf); });
                 }});
    t.push_back({"soil table", {{"soil.wmx", soil_block}, {"soil.dat", soil_table}}, "soil.dat", false, 200, [] {
                     return read_block("soil.wmx", [](masterfile_type*& mf) { soil_calls::soil_input(mf); });
                 }});
    // A superelement block with every sub-block.
    t.push_back({"superelement block",
                 {{"se.wmx",
                   "begin superelement ;\n  name se/tower ;\n  init_at 10.0 ;\n  rigid_shapes 1 2 ;\n"
                   "  static_shapes_fixed 1 2 ;\n  static_shapes_fixed_ifnodes 3 ;\n  cb_shapes 4 4 ;\n"
                   "  gravity_shapes 1 ;\n  eigen_shapes 3 1 ;\n  static_shapes_free_ifnodes 2 ;\n"
                   "  write_semi_full ./out/semi.bin ;\n  write_shapes ./out/shapes.dat ;\n  exclude_kadd ;\n"
                   "  data_format ascii ;\n  begin body_iface_nodes ;\n    nnodes 2 ;\n    body_node a 1 ;\n"
                   "    body_node b 1 ;\n  end body_iface_nodes ;\n"
                   "  begin exclude_bodies ;\n    nbodies 2 ;\n    body x ;\n    body y ;\n  end exclude_bodies ;\n"
                   "  begin exclude_esys ;\n    nesys 1 ;\n    esys p ;\n  end exclude_esys ;\n"
                   "  begin esys_iface_nodes ;\n    nnodes 1 ;\n    nof_rigid_modes 6 ;\n    esys_node tmd 3 ;\n"
                   "  end esys_iface_nodes ;\n"
                   "  begin output ;\n    nout 2 ;\n    body_node tower_1 5 ;\n    body_node tower_2 1 ;\n"
                   "  end output ;\n  exclude_mhyd ;\nend superelement ;\n"}},
                 "se.wmx", false, 200, [] {
                     return read_block("se.wmx", [](masterfile_type*& mf) { superelement::superelement_input(mf); });
                 }});
    // Counts of the sub-blocks far beyond their lines.
    for (const auto& [line, count] : std::vector<std::pair<std::string, std::string>>{
             {"nnodes 2 ;", "nnodes 2147483647 ;"}, {"nbodies 2 ;", "nbodies 2000000000 ;"},
             {"nesys 1 ;", "nesys 2147483647 ;"}, {"nnodes 1 ;", "nnodes 2147483647 ;"},
             {"nout 2 ;", "nout 2147483647 ;"}})
        t.back().fixed.push_back(replaced(t.back().files[0].second, line, count));
    // The aero block with its near-wake and noise sub-blocks.
    t.push_back({"aero block with near wake and noise",
                 {{"aero.wmx",
                   "begin aero ;\n  nblades 3 ;\n  hub_vec shaft -3 ;\n  link 1 mbdy_c2_def blade1 ;\n"
                   "  link 2 mbdy_c2_def blade2 ;\n  link 3 mbdy_c2_def blade3 ;\n  ae_filename ./ae.dat ;\n"
                   "  pc_filename ./pc.dat ;\n  induction_method 1 ;\n  aerocalc_method 1 ;\n  aerosections 30 ;\n"
                   "  ae_sets 1 1 1 ;\n  tiploss_method 1 ;\n  dynstall_method 2 ;\n"
                   "  begin nearwake_method ;\n    fixed_kfw 0.8 ;\n    r_core 0.5 ;\n  end nearwake_method ;\n"
                   "  begin aero_noise ;\n    noise_mode 1 ;\n    xyz_observer 100 0 -2 ;\n  end aero_noise ;\n"
                   "end aero ;\n"}},
                 "aero.wmx", false, 150, [] {
                     return read_block("aero.wmx", [](masterfile_type*& mf) { aeroload_calls::aeroinput(mf); });
                 }});
    t.push_back({"noise block",
                 {{"noise.wmx",
                   "begin aero_noise ;\nnoise_mode 4 ;\nnoise_start_end_time 10 20 ;\nnoise_deltat 0.05 ;\n"
                   "noise_azimuth_sectors 32 ;\natmospheric_pressure 100000 ;\ntemperature 15 ;\noctave_bandwidth 24 ;\n"
                   "spl_min_max_frq 50 5000 ;\nturbulent_inflow_noise 1 ;\ninflow_turbulence_intensity 12 ;\n"
                   "inflow_turbulence_lengthscale 30 ;\nturbulent_inflow_thickness_correction 1 ;\n"
                   "trailing_edge_noise 1 ;\nbldata_filename ./bl.dat ;\nstall_noise 2 ;\nstall_separation 3 0.4 ;\n"
                   "tip_noise 1 ;\nloading_noise 2 ;\nloading_data_filename ./lt.dat ;\nxyz_observer 1 2 -3 ;\n"
                   "xyz_observer 100 0 -2 ;\noutput_filename rotor_a ;\nend aero_noise ;\n"}},
                 "noise.wmx", false, 200, [] {
                     return read_block("noise.wmx", [](masterfile_type*& mf) { aeroload_noise::aeronoise_input(mf); });
                 }});
    t.push_back({"noise boundary-layer table", {{"bl.dat", bl_table_text()}}, "bl.dat", false, 200,
                 [] { return read_noise_tables(true); }});
    t.push_back({"noise airfoil loading table", {{"lt.dat", lt_table_text()}}, "lt.dat", false, 200,
                 [] { return read_noise_tables(false); }});
    // The column-file readers of the noise tools.
    t.push_back({"noise column file", {{"cols.dat", "# 3 rows of 3 columns\n1 2 3\n4 5 6\n7 8 9\n"}}, "cols.dat", false, 100, [] {
                     int nrows = 0;
                     read_file_mod::read_file("cols.dat", nrows, 3);
                     return std::string();
                 }});
    t.push_back({"noise spectrum file", {{"psd.dat", "# 8 4   series length, spectrum lines\n0.0 1.0\n0.5 2.0\n1.0 3.0\n1.5 4.0\n"}},
                 "psd.dat", false, 100, [] {
                     int n = 0, npsd = 0;
                     read_file_mod::read_psd_file("psd.dat", n, npsd);
                     return std::string();
                 }});
    // Spectrum line counts of none and far below it.
    for (const char* counts : {"# 8 0 ", "# 8 -1 ", "# 8 -2147483648 "})
        t.back().fixed.push_back(replaced(t.back().files[0].second, "# 8 4 ", counts));
    // The damping fit's answer from its solver, read as left on disk, and
    // the damping file made from it.
    t.push_back({"damping-fit answer",
                 {{"m.wmx", dfit_model_text()},
                  {"tower_st.dat", read_file(fs::path(test_support::test_data_dir()) / "physics/tower_st.dat")},
                  {"dfit_x.bin", dfit_answer_bytes(12, 0.002)}},
                 "dfit_x.bin", true, 100, [] { return read_dfit_answer(); }});
    // The boundary-layer files of the noise tools: the XFOIL table, the CFD
    // surface and profile files, the raw look-up table.
    const std::string cfd_files_surface = cfd_surface_text(), cfd_files_profiles = cfd_profile_text();
    t.push_back({"boundary-layer XFOIL table", {{"xfoil.dat", xfoil_table_text()}}, "xfoil.dat", false, 150,
                 [] { return read_xfoil_table(); }});
    t.push_back({"boundary-layer CFD surface file",
                 {{"surface.dat", cfd_files_surface}, {"profiles.dat", cfd_files_profiles}}, "surface.dat", false, 150,
                 [] { return read_cfd_tables(); }});
    t.push_back({"boundary-layer CFD profile file",
                 {{"surface.dat", cfd_files_surface}, {"profiles.dat", cfd_files_profiles}}, "profiles.dat", false, 150,
                 [] { return read_cfd_tables(); }});
    t.push_back({"boundary-layer look-up table", {{"raw_bl.dat", raw_bl_table_text()}}, "raw_bl.dat", false, 150,
                 [] { return read_raw_bl_table(); }});
    // The noise store replayed with sector averaging.
    t.push_back({"noise store replay", {{"store.dat", noise_store_bytes()}}, "store.dat", true, 150,
                 [] { return replay_noise_store(); }});
    return t;
}

// A damaged copy of a binary file: bytes flipped, inserted or removed, the
// file cut or lengthened, a word set to a value that breaks its meaning.
std::string damage_bytes(mutator& m, std::string b) {
    const std::size_t edits = 1 + m.pick(4);
    for (std::size_t e = 0; e < edits; ++e) {
        const std::size_t at = b.empty() ? 0 : m.pick(b.size());
        switch (m.pick(6)) {
            case 0:
                if (!b.empty()) b[at] = static_cast<char>(m.pick(256));
                break;
            case 1: b.insert(at, 1, static_cast<char>(m.pick(256))); break;
            case 2:
                if (!b.empty()) b.erase(at, 1 + m.pick(64));
                break;
            case 3: b.resize(m.pick(b.size() + 1)); break;
            case 4: b += std::string(1 + m.pick(4096), static_cast<char>(m.pick(256))); break;
            default: {
                static const std::uint32_t words[] = {0x7fc00000u, 0x7f800000u, 0xff800000u, 0x7f7fffffu, 0u,
                                                      0xffffffffu, 0x80000000u, 0x00000001u};
                const std::uint32_t w = words[m.pick(sizeof words / sizeof words[0])];
                if (b.size() >= 4) std::memcpy(b.data() + (at / 4 * 4 + 4 <= b.size() ? at / 4 * 4 : 0), &w, 4);
            }
        }
    }
    return b;
}

}  // namespace

// Every block and file reader of the table, damaged at random. The short pass
// of the test suite reads each entry's number of cases;
// TARVIK_FUZZ_CASES sets the number for every entry (a long pass by hand),
// TARVIK_FUZZ_READER picks the entries whose name holds the text and
// TARVIK_FUZZ_ONE_CASE reads only the case of that number. The table is
// read in table_shards parts, entry e in part e modulo table_shards, so that
// the test suite can read the parts side by side.
constexpr std::size_t table_shards = 4;

class BlockAndFileReaders : public ::testing::TestWithParam<std::size_t> {};

INSTANTIATE_TEST_SUITE_P(ModelReaderFuzz, BlockAndFileReaders, ::testing::Range<std::size_t>(0, table_shards));

TEST_P(BlockAndFileReaders, Part) {
    const long cases = env_long("TARVIK_FUZZ_CASES", 0);
    const long seconds = env_long("TARVIK_FUZZ_SECONDS", 300);
    const unsigned seed = static_cast<unsigned>(env_long("TARVIK_FUZZ_SEED", 1));
    const char* only = std::getenv("TARVIK_FUZZ_READER");
    const int timeout = static_cast<int>(env_long("TARVIK_FUZZ_TIMEOUT", 10));
    const long one_case = env_long("TARVIK_FUZZ_ONE_CASE", -1);  // a case found before, read alone
    const auto start = std::chrono::steady_clock::now();
    fuzz_run run;
    const fs::path d = run.dir();
    const std::vector<reader_entry> table = reader_table();
    for (std::size_t e = 0; e < table.size(); ++e) {
        const reader_entry& entry = table[e];
        if (e % table_shards != GetParam()) continue;
        if (only != nullptr && entry.name.find(only) == std::string::npos) continue;
        mutator m(seed * 1000u + static_cast<unsigned>(e));
        const std::string intact = [&] {
            for (const auto& [name, text] : entry.files)
                if (name == entry.target) return text;
            return std::string();
        }();
        // The intact input first: it must read.
        const long n = cases > 0 ? cases : entry.cases / short_pass_share;
        for (long r = 0; r <= n; ++r) {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(seconds)) break;
            run.clear();
            for (const auto& [name, text] : entry.files) write_file(d / name, text);
            if (r > 0) {
                if (entry.binary) {
                    write_file(d / entry.target, damage_bytes(m, intact));
                } else {
                    std::vector<std::string> lines = split_lines(intact);
                    const std::size_t k = 1 + m.pick(m.chance(20) ? 20 : 4);
                    for (std::size_t j = 0; j < k; ++j) m.mutate(lines);
                    write_file(d / entry.target, m.serialise(lines));
                }
            }
            const std::string label = entry.name + ", seed " + std::to_string(seed) + " case " + std::to_string(r);
            if (one_case >= 0 && r != one_case) continue;
            if (std::getenv("TARVIK_FUZZ_TRACE") != nullptr)
                std::cout << label << "\n" << read_file(d / entry.target).substr(0, 4000) << std::endl;
            const outcome o = run_child(d, timeout, entry.read);
            if (r == 0 && o.kind != "ok") {
                ADD_FAILURE() << entry.name << ": the intact input does not read: " << o.kind << " " << o.detail
                              << "\n" << read_file(d / "reader.log").substr(0, 2000);
            }
            run.record(o, label);
        }
        // The damaged inputs found before, read in every pass.
        for (std::size_t k = 0; k < entry.fixed.size() && one_case < 0; ++k) {
            run.clear();
            for (const auto& [name, text] : entry.files) write_file(d / name, text);
            write_file(d / entry.target, entry.fixed[k]);
            run.record(run_child(d, timeout, entry.read), entry.name + ", fixed input " + std::to_string(k + 1));
        }
    }
    run.report();
    EXPECT_TRUE(run.clean());
}
