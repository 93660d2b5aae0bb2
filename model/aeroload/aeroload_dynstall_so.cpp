/*
 * Lags the lift of a blade section behind its static polar when the flow separates and reattaches.
 * The input routine fills the constants, and the initialisation turns the static lift table into a
 * second table of fully separated lift and finds the zero-lift angle. The time step then reads
 * both tables at the current angle of attack, works out which share of the lift is attached,
 * delays that share and mixes the two lifts again. The state is kept in the section's dsso_sec, so
 * the initialisation must run before the first time step. Drag and moment stay static.
 */
#include "model/aeroload/aeroload_dynstall_so.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ffmt.h"
#include "logging.h"
#include "model/aeroload/aeroload_tools.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "string_utils.h"

namespace aeroload_dynstall_so {

void dynstall_so_input(masterfile_type*& masterfile, dsso_input_type& d) {
    line_type line;
    command_words_type words;
    double v[1];
    const double deg = global_vars::global.deg2rad;
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string& w1 = input_tools::word(words, 1);
        if (w1.empty()) continue;
        if (w1 == "end") {
            input_tools::log_text("Ulvar Ostrand dynamic stall commands read with succes");
            return;
        }
        if (w1 != "dclda" && w1 != "dcldas" && w1 != "alfs" && w1 != "alrund" && w1 != "taufak")
            logging::log_error_cic("Error in command line ", masterfile->line_nr,
                                   " Masterfile name: " + std::string(stringutils::trim_trailing_blanks(masterfile->name)) +
                                       " - " +
                                       aeroload_tools::unknown_command_text(w1, "dynstall_so sub-block",
                                                                            "dclda, dcldas, alfs, alrund, taufak, end"));
        // The command name is checked before its number is read, so the last branch below can take
        // taufak without a test of its own.
        genout_tools::get_parameters(words, 2, 1, v, masterfile);
        if (w1 == "dclda")
            d.dclda = v[0];
        else if (w1 == "dcldas")
            d.dcldas = v[0];
        else if (w1 == "alfs")
            d.alfs = v[0] * deg;
        else if (w1 == "alrund")
            d.alrund = v[0] * deg;
        else
            d.taufak = v[0];
    }
}

void dynstall_so_init(aero_section_type& sec, const dsso_input_type& in, const fixed_array<int, 2>& sectag) {
    const double pi = global_vars::global.pi;
    const profdata_type& pd = *sec.profdata;
    sec.dsso_sec = std::make_shared<dsso_sec_type>();
    dsso_sec_type& ds = *sec.dsso_sec;
    ds.sepcoef = std::make_shared<profdata_type>();
    profdata_type& sc = *ds.sepcoef;
    const int n = pd.nalfa;
    sc.chord = pd.chord;
    // The drag and moment tables are sized beside the lift because interpolate_profcoef returns
    // the three coefficients together; the time step makes no use of the separated drag and
    // moment.
    sc.cl.allocate(std::max(n, 0));
    sc.cd.allocate(std::max(n, 0));
    sc.cm.allocate(std::max(n, 0));
    for (int j = 1; j <= n; ++j) sc.cl(j) = pd.cl(j);

    // Zero-lift angle: the last angle at or below two thirds of the table whose
    // lift is not positive. Without one the model is switched off for the section.
    int i = static_cast<int>(n / 1.5);
    while (i >= 1 && i <= n && pd.cl(i) > 0.0) --i;
    if (i < 1 || i + 1 > n) {
        logging::log_warning_c("SO dynamic stall model switched off for blade " + std::to_string(sectag(1)) +
                               " section " + std::to_string(sectag(2)) + ": no zero lift found in its lift table");
        ds.deactivated = true;
        return;
    }
    ds.alfa0 = aeroload_tools::intpol_r8(0.0, pd.cl(i), pd.cl(i + 1), (i - 1) * pd.dalfa - pi, i * pd.dalfa - pi);
    const double a0 = ds.alfa0, s = in.dcldas;
    double clp = 0.0, clm = 0.0, cd, cm;
    aeroload_tools::interpolate_profcoef(pd, in.alfs, clp, cd, cm);
    aeroload_tools::interpolate_profcoef(pd, -in.alfs, clm, cd, cm);
    // au is the angle where the line of slope s from a0 reaches the plateau clp, and ru is half
    // the width of the parabola joining them. With a0 = 0, clp = 1 and s = 3.1416, au is 0.318 rad
    // and ru is min(0.318, 0.6981) = 0.318, so the rounding runs from 0 to 0.637 rad. At au + ru
    // the parabola takes off s * ru, which leaves exactly clp.
    const double au = a0 + clp / s, ru = std::min(clp / s, in.alrund);
    const double al = a0 + clm / s, rl = std::min(-clm / s, in.alrund);
    for (int j = 1; j <= n; ++j) {
        const double x = (j - 1) * sc.dalfa - pi;
        double y;
        if (x >= a0) {
            if (x < au - ru)
                y = s * (x - a0);
            else if (x < au + ru)
                y = s * (x - a0) - (s / (4.0 * ru)) * (x - au + ru) * (x - au + ru);
            else if (x < in.alfs)
                y = clp;
            else
                y = pd.cl(j);
        } else {
            if (x > al + rl)
                y = s * (x - a0);
            else if (x > al - rl)
                y = s * (x - a0) + (s / (4.0 * rl)) * (x - al - rl) * (x - al - rl);
            else if (x > -in.alfs)
                y = clm;
            else
                y = pd.cl(j);
        }
        sc.cl(j) = y;
    }
}

void dynstall_so_calc(aero_section_type& sec, bool newstep, const dsso_input_type& in) {
    dsso_sec_type& ds = *sec.dsso_sec;
    if (ds.deactivated) {
        aeroload_tools::interpolate_profcoef(*sec.profdata, sec.alfa, sec.cl, sec.cd, sec.cm);
        return;
    }
    const double alfa = sec.alfa;
    double cl_st, cd_st, cm_st, cl_fs, cd_fs, cm_fs;
    aeroload_tools::interpolate_profcoef(*sec.profdata, alfa, cl_st, cd_st, cm_st);
    aeroload_tools::interpolate_profcoef(*ds.sepcoef, alfa, cl_fs, cd_fs, cm_fs);
    // The old values move on at a new step only, so repeated evaluations within one step start
    // from the same earlier state.
    if (newstep) {
        ds.f_dyn_old = ds.f_dyn;
        ds.f_st_old = ds.f_st;
    }
    // A vanishing denominator (at the zero-lift angle, where the linear and the
    // separated lift meet) keeps the static separation function attached.
    const double den = in.dclda * (alfa - ds.alfa0) - cl_fs;
    ds.f_st = std::abs(den) > 1.0e-12 ? (cl_st - cl_fs) / den : 1.0;
    const double dt = global_vars::global.deltat;
    // The relative speed is kept at 0.01 m/s at least, as in the flap model.
    const double tau = in.taufak * ds.sepcoef->chord / std::max(sec.vrel, 0.01);
    const double e = std::exp(std::max(-dt / tau, -100.0));
    const double rate = tau * (ds.f_st - ds.f_st_old) / dt;
    // This is the exact solution of the first-order lag when f_st changes linearly over the step.
    // For a constant f_st the rate is zero and the old value simply decays towards f_st.
    ds.f_dyn = ds.f_dyn_old + (ds.f_st_old - rate - ds.f_dyn_old) * (1.0 - e) + (ds.f_st - ds.f_st_old);
    sec.cl = in.dclda * ds.f_dyn * (alfa - ds.alfa0) + (1.0 - ds.f_dyn) * cl_fs;
    sec.cd = cd_st;
    sec.cm = cm_st;
}

}  // namespace aeroload_dynstall_so
