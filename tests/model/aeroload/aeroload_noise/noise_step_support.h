// A noise state prepared by hand for the stages of the noise step: a
// working folder with ./log and ./res, the noise log open, one-third octave
// bands, observers, a rotor state of three-bladed shape (hub 80 m above the
// ground, blades in the plane of the first and third global axes) and the
// result arrays, as the set-up leaves them.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/aeroload/aeroload_noise/aeroload_noise.h"
#include "model/aeroload/aeroload_noise/noise_annex_mod.h"
#include "model/general/global_vars.h"
#include "tests/model/aeroload/aeroload_noise/noise_rotor_support.h"
#include "tests/support/test_files.h"
#include "units.h"

namespace noise_step {

namespace an = aeroload_noise;
namespace fs = std::filesystem;

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream ss(text);
    for (std::string l; std::getline(ss, l);) out.push_back(l);
    return out;
}

// Azimuth psi (rad, 0 up, pi/2 towards -x) and radius r about the hub at
// (0, 0, -80): the global position.
inline vec3 blade_point(double psi, double r) { return vec3{-r * std::sin(psi), 0.0, -80.0 - r * std::cos(psi)}; }

// Noise on and set up, mode `mode`, the blades' section counts, nobs
// observers at (100 o, 0, -2); radius of section k 10 k m, chord 2 m,
// blade b at azimuth (b - 1) 2 pi / nblades, section frame the global
// frame, wind (8, 0, 0), no induction, section velocity 0. With files
// the observer files are opened as by the set-up.
inline void prepare_noise_state(const std::vector<int>& nsec, int nobs, int mode = 1, bool files = true) {
    an::noise_input_type& in = an::tanid;
    an::noise_state_type& st = an::tanod;
    in.noise_active = true;
    in.noise_mode = mode;
    an::aeroload_noise_init = true;
    int nb = 0;
    noise_annex_mod::define_octave_bands(3, nb);
    st.nfreq = nb;
    st.freq.allocate(nb);
    st.dfreq.allocate(nb);
    st.omega.allocate(nb);
    for (int i = 1; i <= nb; ++i) {
        st.freq(i) = noise_annex_mod::freq_oct(i);
        st.dfreq(i) = noise_annex_mod::dfreq_oct(i);
        st.omega(i) = an::twopi * st.freq(i);
    }
    in.nobs = nobs;
    an::nobsl = nobs;
    for (farray<double, 1>* a : {&an::xobsl, &an::yobsl, &an::zobsl, &an::xobsh, &an::yobsh, &an::zobsh})
        a->allocate(nobs);
    st.obsloc.allocate(3, nobs);
    for (int o = 1; o <= nobs; ++o) {
        in.xobs(o) = st.obsloc(1, o) = 100.0 * o;
        in.zobs(o) = st.obsloc(3, o) = -2.0;
    }
    const int nblades = static_cast<int>(nsec.size());
    st.nblades = st.nblades_orig = nblades;
    st.nscts.allocate(nblades);
    st.nscts_max = 0;
    for (int b = 1; b <= nblades; ++b) {
        st.nscts(b) = nsec[b - 1];
        st.nscts_max = std::max(st.nscts_max, st.nscts(b));
    }
    an::alloc_dealloc_tk2data(nblades, st.nscts_max, true);
    for (int b = 1; b <= nblades; ++b)
        for (int s = 1; s <= st.nscts(b); ++s) {
            st.radius(b, s) = 10.0 * s;
            st.chord(b, s) = 2.0;
            st.thick(b, s) = 24.0;
            st.aoa(b, s) = 5.0;
            st.cl(b, s) = 1.0;
            st.cd(b, s) = 0.01;
            st.xsep(b, s) = 9e99;
            const vec3 p = blade_point((b - 1) * an::twopi / nblades, st.radius(b, s));
            for (int c = 1; c <= 3; ++c) {
                st.pos_g(b, s, c) = p(c);
                st.tgs(b, s, c, c) = 1.0;
            }
            st.wsp(b, s, 1) = 8.0;
        }
    st.hub_pos = vec3{0.0, 0.0, -80.0};
    st.hub_height = 80.0;
    st.hub_wsp = 8.0;
    st.noise_dt = in.noise_deltat > 0.0 ? in.noise_deltat : global_vars::global.deltat;
    if (files)
        an::open_observer_files(nblades);
    else
        an::wriosp = in.lt_model_type == 0;
    an::alloc_dealloc_noise(st.nfreq, nblades, st.nscts_max, true);
    noise_annex_mod::calc_airprop_noise(20.0, 101325.0);
}

class StepTest : public ::testing::Test {
protected:
    void SetUp() override {
        noise_rotor::reset_noise();
        saved_cwd = fs::current_path();
        fs::create_directories(dir.path() / "log");
        fs::create_directories(dir.path() / "res");
        fs::current_path(dir.path());
        global_vars::global = global_vars::global_type{};
        global_vars::global.deltat = 0.02;
        an::tanod.iolog = 97960;
        units::open(an::tanod.iolog, "log/aeroload_noise.log", units::action::write);
    }
    void TearDown() override {
        for (farray<int, 1>* a : {&an::ioal, &an::ioti, &an::iote, &an::iost, &an::iotp, &an::ioaf, &an::ioav,
                                  &an::ioaz, &an::iolt})
            if (a->allocated())
                for (int k = 1; k <= a->size(1); ++k) units::close((*a)(k));
        if (an::tanod.iolog > 0) units::close(an::tanod.iolog);
        if (an::io_store > 0) units::close(an::io_store);
        fs::current_path(saved_cwd);
        noise_rotor::reset_noise();
        global_vars::global = global_vars::global_type{};
    }

    // The noise state of prepare_noise_state.
    void prepare(std::vector<int> nsec, int nobs, int mode = 1, bool files = true) {
        prepare_noise_state(nsec, nobs, mode, files);
    }

    std::string noise_log() const {
        if (an::tanod.iolog > 0 && units::is_open(an::tanod.iolog)) units::flush(an::tanod.iolog);
        return slurp(dir.path() / "log" / "aeroload_noise.log");
    }
    // The lines of an observer file, its open unit flushed first.
    std::vector<std::string> file_lines(const std::string& kind, int o) const {
        units::flush(units::unit_of(an::observer_file_name(kind, o)));
        return lines_of(slurp(an::observer_file_name(kind, o)));
    }

    test_support::scratch_dir dir;
    test_support::captured_log log{dir, 97959};
    fs::path saved_cwd;
};

}  // namespace noise_step
