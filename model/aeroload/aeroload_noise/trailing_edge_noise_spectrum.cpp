// The trailing-edge noise spectrum of one side of one blade section for one
// observer: observer geometry and Doppler shift, model settings, the
// boundary layer across the wall distance, its turbulence, the model
// evaluation and the far-field factors.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ffmt.h"
#include "logging.h"
#include "model/aeroload/aeroload_noise/aeroload_noise.h"
#include "model/aeroload/aeroload_noise/distribute_points_mod.h"
#include "model/aeroload/aeroload_noise/interpolate_mod.h"
#include "model/aeroload/aeroload_noise/noise_annex_mod.h"
#include "model/aeroload/aeroload_noise/signal_processing_mod.h"
#include "model/aeroload/aeroload_noise/trailing_edge_noise_model.h"
#include "model/aeroload/aeroload_noise/turbulence_isotropic_mod.h"
#include "model/genout/genout_tools2.h"
#include "string_utils.h"
#include "units.h"

namespace trailing_edge_noise_model {

namespace {

using noise_annex_mod::stop_computing;

// Passed to the spectrum-range search in the places that the searched
// functions do not read.
double xx_saved = 0.0;

// A formatted line of the diagnostic output, or an empty list line.
void diag(const std::string& text) { units::write_line(iote, text); }
void diag_empty() { units::write_line(iote, ""); }

// Smoothed velocity, shear and curvature, kinetic energy and dissipation on
// the wall grid from a tabulated profile of ny points.
void profile_from_table(int ny, const double* yd, const double* uy, const double* kine, const double* epsi) {
    // The nodes and midpoints are handled as one interleaved grid of 2 * nx2 - 1 points, node,
    // midpoint, node and so on. With nx2 = 3 that gives 5 points, nodes at 1, 3, 5 and midpoints
    // at 2, 4, so the derivatives below run smoothly through both tables.
    const int nt2 = 2 * nx2 - 1;
    farray<double, 1> yda, uya, kia, epa, uysmo, vy2, x2t2, u1t2, s1t2, vt2;
    // uysmo holds the smoothed velocity. vy2 holds the spline coefficients of whichever table
    // column is in hand, so each spline_init below ends the use of the column before it.
    for (farray<double, 1>* a : {&yda, &uya, &kia, &epa, &uysmo, &vy2}) a->allocate(ny);
    for (farray<double, 1>* a : {&x2t2, &u1t2, &s1t2, &vt2}) a->allocate(nt2);
    for (int j = 1; j <= ny; ++j) {
        yda(j) = yd[j - 1];
        uya(j) = uy[j - 1];
        kia(j) = kine[j - 1];
        epa(j) = epsi[j - 1];
    }
    tabs_to_t2(nx2, x2_tab.data(), x2_tab1.data(), nt2, x2t2.data());
    // The velocity is smoothed before the spline is built, because the shear and curvature are
    // derivatives and would amplify point-to-point scatter in the table.
    signal_processing_mod::lowpass_filter(ny, uya, 3, "Triangular", uysmo);
    interpolate_mod::spline_init(ny, yda, uysmo, vy2);
    interpolate_mod::spline_interp_array(ny, yda, uysmo, vy2, nt2, x2t2, u1t2, 0);
    // The last argument selects what the spline returns: 0 gives the value, as for u1t2 above, and
    // 1 gives the first derivative, which is the shear here.
    interpolate_mod::spline_interp_array(ny, yda, uysmo, vy2, nt2, x2t2, s1t2, 1);
    signal_processing_mod::lowpass_filter(nt2, s1t2, 5, "Gauss", vt2);
    // The filter writes to the work array vt2, and the smoothed shear is copied back before vt2 is
    // reused for the spline coefficients of the shear itself.
    s1t2 = vt2;
    t2_to_tabs(nt2, u1t2.data(), nx2, u1_x2_tab.data(), u1_x2_tab1.data());
    t2_to_tabs(nt2, s1t2.data(), nx2, shear_x2_tab.data(), shear_x2_tab1.data());
    interpolate_mod::spline_init(nt2, x2t2, s1t2, vt2);
    // The curvature is the first derivative of the smoothed shear, not a second derivative of the
    // velocity spline. It overwrites u1t2, so the velocity has to be split into its own tables
    // before this point.
    interpolate_mod::spline_interp_array(nt2, x2t2, s1t2, vt2, nt2, x2t2, u1t2, 1);
    t2_to_tabs(nt2, u1t2.data(), nx2, upp_x2_tab.data(), upp_x2_tab1.data());
    // Kinetic energy and dissipation are interpolated without smoothing, straight onto the nx2
    // nodes and the nx2 - 1 midpoints, since no derivative of them is taken.
    interpolate_mod::spline_init(ny, yda, kia, vy2);
    interpolate_mod::spline_interp_array(ny, yda, kia, vy2, nx2, x2_tab, kt_x2_tab, 0);
    interpolate_mod::spline_interp_array(ny, yda, kia, vy2, nx2 - 1, x2_tab1, kt_x2_tab1, 0);
    interpolate_mod::spline_init(ny, yda, epa, vy2);
    interpolate_mod::spline_interp_array(ny, yda, epa, vy2, nx2, x2_tab, et_x2_tab, 0);
    interpolate_mod::spline_interp_array(ny, yda, epa, vy2, nx2 - 1, x2_tab1, et_x2_tab1, 0);
    // A spline can swing below zero between points where the table falls steeply. The absolute
    // value keeps both quantities non-negative for later steps, such as the square root of the two
    // energies in intgd_tno.
    for (farray<double, 1>* a : {&kt_x2_tab, &kt_x2_tab1, &et_x2_tab, &et_x2_tab1})
        for (int i = 1; i <= a->size(1); ++i) (*a)(i) = std::abs((*a)(i));
}

// The profile of the side in hand as a text file beside the noise log:
// every node and midpoint from the wall outwards. A name that cannot be
// opened safely is refused with one log line.
void write_profile_file(int side, double xtew, double uinf, double u_edge, double delta) {
    const std::string tag(stringutils::trim_trailing_blanks(my_mpi_tag));
    const std::string root(stringutils::trim_trailing_blanks(aeroload_noise::tanid.output_filename));
    const std::string name = "./log/" + root + "_" +
                             (side == 1 ? "u2_shear_l2_x2suct.dat" : "u2_shear_l2_x2pres.dat") + tag;
    const std::string word = side == 1 ? "SUCTION" : "PRESSURE";
    int unit = 0;
    genout_tools2::getfreeunit(unit);
    // A non-zero result means the unit was not opened. The profile is then skipped and the noise
    // calculation goes on, as nothing later depends on this file.
    if (units::open_regular_write(unit, name) != 0) {
        units::write_line(logging::logfile_unit,
                          " Trailing-edge noise profile file refused (not a regular file): " + name);
        return;
    }
    units::write_line(unit, "# Dist.from wall, Dist./BLthickness, Ut, Mean shear, L_int, k_turb, U'', Nut/Nu");
    units::write_line(unit, "# -> Profile for " + word + " side - At x(/C)=" + ffmt::es(xtew, 12, 4));
    units::write_line(unit, "# NX2=" + ffmt::i(nx2, 6) + " * Uinf=" + ffmt::es(uinf, 10, 3) +
                                ", * Uedge=" + ffmt::es(u_edge, 10, 3));
    const double nu = noise_annex_mod::nup;
    // One row holds eight columns in the order of the header. The second is the wall distance over
    // delta and the last is the eddy viscosity over nu, so both divisors must be non-zero.
    auto row = [&](double x2, double u1, double sh, double li, double kt, double upp, double nut) {
        std::string l;
        for (double v : {x2, x2 / delta, u1, sh, li, kt, upp, nut / nu}) l += ffmt::es(v, 13, 5);
        units::write_line(unit, l);
    };
    // Rows come out in increasing wall distance because midpoint i lies between nodes i and i + 1.
    // The last node has no midpoint after it, which gives 2 * nx2 - 1 rows.
    for (int i = 1; i <= nx2; ++i) {
        row(x2_tab(i), u1_x2_tab(i), shear_x2_tab(i), lint_x2_tab(i), kt_x2_tab(i), upp_x2_tab(i), nut_x2_tab(i));
        if (i < nx2)
            row(x2_tab1(i), u1_x2_tab1(i), shear_x2_tab1(i), lint_x2_tab1(i), kt_x2_tab1(i), upp_x2_tab1(i),
                nut_x2_tab1(i));
    }
    units::close(unit);
}

}  // namespace

// Fills pres_spctrm with nw values for the angular frequencies in omega. splsurfp 1 asks for the
// far field at the observer and 2 for the surface pressure. Settings are handed to the model
// functions through namespace variables, so the numbered steps depend on their order: model
// constants before the length scales, the wall grid before the turbulence, and the turbulence
// before the wavenumber integration.
void te_noise_spectrum(int nw, const double* omega, double* pres_spctrm, int bldata, int noisemod, int splsurfp,
                       int suct_pres_side, int ny, double xtew, const double* yd, const double* uy, const double* kine,
                       const double* epsi, double chord, double dspan, double uinf, double u_edge, int i_serration_in,
                       double h_serration_in, double l_serration_in, double delta, double dstar, double cf_edge,
                       double dpdx_edge, double vsrc_x, double vsrc_y, double vsrc_z, double xobsl, double yobsl,
                       double zobsl) {
    // 1. Entry settings and the observer distance.
    pival = 3.141592653589793;
    // The settings that a caller leaves in the variables ending in _in_te_noise_model are taken
    // over here. The tag is blanked again by the release, so a caller that wants a tag has to set
    // it before each call.
    my_mpi_tag = my_mpi_tag_in_te_noise_model;
    lwte = lwrt_in_te_noise_model;
    iote = iout_in_te_noise_model;
    // rho2 is the squared distance of the observer from the z axis, not a density; the density
    // appears further down as rho.
    const double rho2 = xobsl * xobsl + yobsl * yobsl;
    const double r_obs = std::sqrt(rho2 + zobsl * zobsl);

    // 2. The model's tables: those of the set-up, or the routine's own.
    if (k1_tab.allocated()) {
        local_alloc_in_te_noise_model = false;
        // Tables made by an earlier set-up are indexed with the present sizes, so a mismatch in
        // one of them would read or write outside the arrays or mix up columns.
        if (nx2 != nx2_alloc || nex != nex_alloc || nw != nw_alloc || nk1 != nk1_alloc || nk3 != nk3_alloc ||
            nkl != nkl_alloc)
            stop_computing({ffmt::line() << "!!", ffmt::line() << "!! Problem with at least one of the input indexes:",
                            ffmt::line() << "!! NW,NX2,NEX,NK1,NK3,NKL=" << nw << nx2 << nex << nk1 << nk3 << nkl,
                            ffmt::line() << "!! in subroutine 'TE_NOISE_SPECTRUM' ",
                            ffmt::line() << "!!! STOP COMPUTING !!!"});
    } else {
        local_alloc_in_te_noise_model = true;
        te_noise_alloc(nw, nx2_in_te_noise_model, nkl_in_te_noise_model);
    }

    // 3. Doppler-shifted frequencies, kept for the call.
    std::vector<double> omega_dplr(static_cast<std::size_t>(std::max(nw, 0)));

    // The release at the end of every call.
    auto release = [&]() {
        // Tables allocated by this call are freed, while tables of a set-up stay for the next
        // section and the flag merely returns to true. Both the early return and the normal end
        // must go through here.
        if (local_alloc_in_te_noise_model)
            te_noise_dealloc();
        else
            local_alloc_in_te_noise_model = true;
        my_mpi_tag = "    ";
        my_mpi_tag_in_te_noise_model = "    ";
    };

    // 4. Observer geometry: Mach numbers, Doppler factor, directivity and
    // convective amplification at low and high frequencies.
    const double c0 = noise_annex_mod::c0p;
    const double vabs = std::sqrt(vsrc_x * vsrc_x + vsrc_y * vsrc_y + vsrc_z * vsrc_z);
    const double mach = vabs / c0;
    // The eddies are taken to convect at 0.8 of the free stream. This Mach number enters the
    // high-frequency amplification further down.
    const double mach_c = 0.8 * uinf / c0;
    if (splsurfp == 1) {
        double costh = 0.0, dop = 1.0;
        // Below Mach 0.001 the motion is ignored, leaving a Doppler factor of 1. The test also
        // keeps a section at rest from dividing by a zero speed.
        if (mach >= 0.001 && r_obs > 0.0) {
            costh = (vsrc_x * xobsl + vsrc_y * yobsl + vsrc_z * zobsl) / (vabs * r_obs);
            // The factor turns an observer frequency into the one emitted at the section. For Mach
            // 0.2 straight towards the observer, costh = 1 and dop = 0.8, so 1000 rad/s at the
            // observer is evaluated at 800 rad/s.
            dop = 1.0 - mach * costh;
        }
        if (r_obs == 0.0 || dop == 0.0) {
            // No far field at the source point or on a sonic ray.
            units::write_line(logging::logfile_unit,
                              " Trailing-edge noise: observer at the blade section or Doppler factor 0,"
                              " spectrum set to 1e-90");
            // The floor is a tiny positive number rather than 0, so that a logarithm taken of it
            // stays finite. This path leaves before the common end and therefore calls the release
            // itself.
            for (int i = 0; i < nw; ++i) pres_spctrm[i] = 1e-90;
            release();
            return;
        }
        for (int i = 0; i < nw; ++i) omega_dplr[i] = omega[i] * dop;
        // theta_e is measured from the z axis and lies between 0 and pi; phi_e turns about that
        // axis, starting from x. An observer on the z axis gets phi_e = 0 and hence zero
        // directivity in both limits.
        const double theta_e = std::atan2(std::sqrt(rho2), zobsl);
        const double phi_e = std::atan2(yobsl, xobsl);
        const double sp = std::sin(phi_e), sp2 = std::sin(phi_e / 2.0);
        // Index 1 is the low-frequency limit and index 2 the high-frequency one. For theta_e =
        // phi_e = 90 degrees both are 1: sin squared gives 1, and 2 * 1 * 0.5 gives 1.
        direct_lhf(1) = sp * sp;
        direct_lhf(2) = 2.0 * std::sin(theta_e) * (sp2 * sp2);
        const double q = 1.0 - (mach - mach_c) * costh;
        // At low frequency the amplification is the fourth power of 1/dop. With dop = 0.8 that is
        // 1 / 0.4096, about 2.44. At high frequency one power of dop is combined with two powers
        // of q, which uses the speed relative to the convected eddies.
        cvampl_lhf(1) = 1.0 / (dop * dop * dop * dop);
        cvampl_lhf(2) = 1.0 / (dop * (q * q));
    } else {
        // Surface pressure is evaluated in the frame of the blade, so there is no shift and the
        // far-field factors are neutral.
        for (int i = 0; i < nw; ++i) omega_dplr[i] = omega[i];
        direct_lhf(1) = direct_lhf(2) = 1.0;
        cvampl_lhf(1) = cvampl_lhf(2) = 1.0;
    }
    // At this angular frequency the acoustic wavelength equals the chord. With c0 = 340 m/s and a
    // chord of 1 m it is about 2136 rad/s, or 340 Hz.
    const double omega_c = 2.0 * pival * c0 / chord;

    // 5. Edge data.
    if (!(u_edge > 0.0) || !(cf_edge > 0.0))
        stop_computing({ffmt::line() << "!!", ffmt::line() << "!! Problem with input data U_edge or Cf_edge:" << u_edge
                                                            << cf_edge,
                        ffmt::line() << "!! in subroutine 'TE_NOISE_SPECTRUM' ", ffmt::line() << "!!! STOP COMPUTING !!!"});

    // 6. Model settings by model number and side.
    if (noisemod == 3 || noisemod == 4) {
        // Spectrum type 2 with constant type 2 gives a Lorentzian spreading whose width grows as
        // the wavenumber squared. The next branch gives a Gaussian of constant width, and type 0
        // after it means frozen convection without spreading.
        moving_axis_spct_type = 2;
        moving_axis_cnst_type = 2;
    } else if (noisemod >= 0 && noisemod <= 2) {
        moving_axis_spct_type = 1;
        moving_axis_cnst_type = 1;
    } else if ((noisemod >= 5 && noisemod <= 9) || noisemod == 30 || noisemod == 31 || noisemod == 41 ||
               noisemod == 51) {
        // This chain has no final else: a number outside it would keep the settings of an earlier
        // call, but the same numbers are missing from the chain below, which stops there. A new
        // model number must be entered in both.
        moving_axis_spct_type = 0;
        moving_axis_cnst_type = 1;
    }
    if ((noisemod >= 0 && noisemod <= 9) || noisemod == 30 || noisemod == 31) {
        // c4p is the ratio of convection speed to local mean velocity, and cap scales the width of
        // the moving-axis spreading.
        c4p = 0.7;
        cap = 1.0;
    } else if (noisemod == 41 || noisemod == 51) {
        c4p = 1.0;
        cap = 1.0;
    } else {
        stop_computing({ffmt::line() << "!!",
                        ffmt::line() << "!! INPUT DATA UNCORRECTLY DEFINED IN SUBROUTINE 'TE_NOISE_SPECTRUM' ",
                        ffmt::line() << "!! NOISEMOD: " << noisemod, ffmt::line() << "!!! STOP COMPUTING !!!"});
    }
    if (suct_pres_side == 1) {
        // alpha_pressuct multiplies the kinetic energy in the integrand, so the spectrum of the
        // integrated models scales directly with it.
        alpha_pressuct = 0.45;
    } else if (suct_pres_side == 2) {
        alpha_pressuct = (noisemod == 41 || noisemod == 51) ? 0.45 : 0.3;
    } else {
        stop_computing({ffmt::line() << "!!",
                        ffmt::line() << "!! SUCTION/PRESSURE SIDE UNCORRECTLY DEFINED IN SUBROUTINE 'TE_NOISE_SPECTRUM' ",
                        ffmt::line() << "!! SUCT_PRES_SIDE: " << suct_pres_side, ffmt::line() << "!!! STOP COMPUTING !!!"});
    }
    if (noisemod == 7) {
        // These values are read by the spanwise mode sum of model 7. i_serration_in = 10 is a
        // separate route that multiplies the finished spectrum by a factor at the end, and it
        // cannot be combined with model 7 because the check below accepts 0 to 2.
        i_serration = i_serration_in;
        h_serration = h_serration_in;
        l_serration = l_serration_in;
        if (splsurfp == 2 || !(h_serration_in > 0.0) || !(l_serration_in > 0.0) || i_serration_in < 0 ||
            i_serration_in > 2)
            stop_computing({ffmt::line() << "!!",
                            ffmt::line() << "!! CALCUL WITH SERRATION IN SUBROUTINE 'TE_NOISE_SPECTRUM' ",
                            ffmt::line() << "!! NO SURFACE PRESSURE AUTHORIZED SPLSURFP=" << splsurfp << "<>1",
                            ffmt::line() << "!! OR H_serration=" << h_serration_in << "<0",
                            ffmt::line() << "!! OR L_serration=" << l_serration_in << "<0",
                            ffmt::line() << "!! OR I_serration=" << i_serration_in << "<0 or >2",
                            ffmt::line() << "!!! STOP COMPUTING !!!"});
        if (i_serration_in == 0)
            noise_annex_mod::log_lines({ffmt::line() << "!! WARNING", ffmt::line() << "!! WARNING",
                                        ffmt::line() << "!! WARNING",
                                        ffmt::line() << "!! NO-SERRATION ASKED AS I_SERRATION=" << 0,
                                        ffmt::line() << "!! BUT SERRATION ASKED AS NOISEMOD=" << 7,
                                        ffmt::line() << "!! IN SUBROUTINE 'TE_NOISE_SPECTRUM'... CONTINUING ANYWAY..!"});
    }
    // The serration factor divides by the serration height.
    if (i_serration_in == 10 && !(h_serration_in > 0.0))
        stop_computing({ffmt::line() << "!!",
                        ffmt::line() << "!! SERRATION FACTOR ASKED (I_SERRATION=10) WITH H_serration=" << h_serration_in
                                     << "<=0",
                        ffmt::line() << "!! in subroutine 'TE_NOISE_SPECTRUM' ", ffmt::line() << "!!! STOP COMPUTING !!!"});
    nrj_spectrum = 2;
    // Models 2, 4 and 6 take their cross-spectrum from the searched isotropic form and need
    // alpha_ekt; the other models use a closed expression.
    const bool searched = noisemod == 2 || noisemod == 4 || noisemod == 6;
    if (searched) {
        // The first search finds the range of F_XI, and alpha_ekt must be computed from it at
        // once, because the three limits are overwritten right after.
        turbulence_isotropic_mod::search_ximcm("F_XI", 4.0, 1.0, xx_saved, xx_saved, xi_min, xi_center, xi_max);
        alpha_ekt = turbulence_isotropic_mod::calc_alpha_intf(4.0, 1.0, xi_min, xi_center, xi_max);
    }
    // The limits are dimensionless wavenumbers. calc_kl_phim divides them by a length scale to get
    // the range of its grids. For the searched models they are replaced again below, this time
    // with the range of P22X.
    xi_center = 0.8660265;
    xi_min = 0.001;
    xi_max = 1000.0;
    if (searched)
        turbulence_isotropic_mod::search_ximcm("P22X", 4.0, 1.0, xx_saved, xx_saved, xi_min, xi_center, xi_max);

    // 7. Friction velocity, viscous length, pressure-gradient parameter and
    // the anisotropy of the length scales.
    const double nu = noise_annex_mod::nup, rho = noise_annex_mod::rhop;
    // Edge speed and friction coefficient were checked to be positive, so u_tau can be divided by.
    // For 60 m/s and cf = 0.002 it is 60 * sqrt(0.001), about 1.90 m/s.
    const double u_tau = u_edge * std::sqrt(0.5 * cf_edge);
    const double delta_visc = nu / u_tau;
    const double gp = dpdx_edge / rho;
    // The gradient enters squared, so its sign has no influence and a zero gradient gives 0. With
    // delta = 0.02 m, u_tau = 1.90 m/s, gp = 83.3 m/s2 and nu = 1.5e-5 m2/s the result is about
    // 8.2.
    const double gamma_p = (delta / std::abs(u_tau)) * std::pow(gp * gp / nu, 1.0 / 3.0);
    // These are the numbers that reach the last branch of the chain below, where the factors come
    // from Gamma_p. The list and that chain must be changed together, since the floor in step 11
    // relies on it.
    const bool from_gamma = (noisemod >= 1 && noisemod <= 7) || noisemod == 9 || noisemod == 31;
    if (noisemod == 0 || noisemod == 8 || noisemod == 30) {
        beta1c = beta2c = beta3c = 1.0;
    } else if (noisemod == 41 || noisemod == 51) {
        beta1c = 1.0;
        beta2c = 0.74;
        beta3c = 0.9;
    } else {
        // The factors stretch the length scale along the flow, across the layer and along the
        // span, in that order. Gamma_p = 8.2 gives 0.4, about 1.52 and about 4.05.
        beta1c = 0.4;
        beta2c = std::pow(gamma_p, 0.2);
        beta3c = std::pow(2.0 * gamma_p, 0.5);
    }
    if (lwte) {
        auto e11 = [](double v) { return ffmt::es(v, 11, 3); };
        if (from_gamma) {
            diag_empty();
            diag(" * Calculate BETAiC:");
            diag(e11(beta1c) + e11(beta2c) + e11(beta3c));
        }
        diag_empty();
        diag("* Rho,Nu,Mu [SI]" + e11(rho) + e11(nu) + e11(rho * nu));
        diag_empty();
        diag("* Ue, BL thickness, U_tau, Delta_visc, Displ. thick., dP/dx, Gamma_p");
        diag(e11(u_edge) + e11(delta) + e11(u_tau) + e11(delta_visc) + e11(dstar) + e11(dpdx_edge) + e11(gamma_p));
        diag_empty();
    }

    // 8. Angle tables of the wavenumber integration.
    const double dth = pival / 48.0;
    // The 49 directions cover the half circle from 0 to pi in steps of pi / 48.
    for (int j = 1; j <= 49; ++j) {
        th0pi(j) = (j - 1) * dth;
        ct0pi(j) = std::cos(th0pi(j));
        st0pi(j) = std::sin(th0pi(j));
        ct20pi(j) = ct0pi(j) * ct0pi(j);
        st20pi(j) = st0pi(j) * st0pi(j);
        ct40pi(j) = ct20pi(j) * ct20pi(j);
        // These are trapezoidal weights with half a step at both ends, so they add up to pi. The
        // integration over direction doubles its result to cover the other half circle.
        dtheta0pi(j) = (j == 1 || j == 49) ? dth / 2.0 : dth;
    }
    // A zero marks a wavenumber range as empty until calc_kl_phim has set it.
    dokltab.fill(0);

    // 9. Wall-normal grid, clustered at the wall, and the mean flow.
    distribute_points_mod::quad_distribute(nx2, 0.5 * delta_visc, 0.99999 * delta, x2_tab, 6.0);
    // The midpoints serve Simpson's rule across the layer, which weights node, midpoint and node
    // as 1, 4, 1. The grid runs from half a viscous length off the wall to just inside the edge.
    for (int i = 1; i <= nx2 - 1; ++i) x2_tab1(i) = 0.5 * (x2_tab(i) + x2_tab(i + 1));
    // The analytic profile below writes velocity, shear and curvature but neither kinetic energy
    // nor dissipation. Clearing the tables makes those two enter the turbulence step as 0 instead
    // of holding values from another section.
    for (farray<double, 1>* a : {&u1_x2_tab, &shear_x2_tab, &u1_x2_tab1, &shear_x2_tab1, &kt_x2_tab, &et_x2_tab,
                                 &kt_x2_tab1, &et_x2_tab1, &kk_x2_tab, &nut_x2_tab, &tau_x2_tab, &kk_x2_tab1,
                                 &nut_x2_tab1, &tau_x2_tab1, &upp_x2_tab, &upp_x2_tab1})
        a->fill(0.0);
    // A tabulated profile needs at least two points. Fewer points end in the error branch even
    // when bldata itself is valid.
    if (bldata >= 2 && bldata <= 4 && ny >= 2) {
        profile_from_table(ny, yd, uy, kine, epsi);
    } else if (bldata == 1) {
        coles_law(nx2, x2_tab.data(), u_edge, u_tau, delta, u1_x2_tab.data(), shear_x2_tab.data(), upp_x2_tab.data());
        coles_law(nx2 - 1, x2_tab1.data(), u_edge, u_tau, delta, u1_x2_tab1.data(), shear_x2_tab1.data(),
                  upp_x2_tab1.data());
    } else {
        stop_computing({ffmt::line() << "!!", ffmt::line() << "!! Problem with BLDATA=" << bldata << " OR NY=" << ny,
                        ffmt::line() << "!! in subroutine 'TE_NOISE_SPECTRUM' ", ffmt::line() << "!!! STOP PROGRAM !!!"});
    }

    // 10. Turbulence across the layer at the nodes and at the midpoints.
    calc_l2u2du2(nx2, x2_tab.data(), u1_x2_tab.data(), shear_x2_tab.data(), kt_x2_tab.data(), et_x2_tab.data(), delta,
                 dstar, delta_visc, nw, omega_dplr.data(), bldata, noisemod, nut_x2_tab.data(), tau_x2_tab.data(),
                 kk_x2_tab.data(), lint_x2_tab.data(), l2_x2_tab.data());
    // The midpoints get the same treatment as the nodes, with one point fewer. Both calls must
    // come before the merged tables below are built.
    calc_l2u2du2(nx2 - 1, x2_tab1.data(), u1_x2_tab1.data(), shear_x2_tab1.data(), kt_x2_tab1.data(),
                 et_x2_tab1.data(), delta, dstar, delta_visc, nw, omega_dplr.data(), bldata, noisemod,
                 nut_x2_tab1.data(), tau_x2_tab1.data(), kk_x2_tab1.data(), lint_x2_tab1.data(), l2_x2_tab1.data());
    if (lwte) write_profile_file(suct_pres_side, xtew, uinf, u_edge, delta);
    // On the merged grid node i sits at 2 * i - 1 and the midpoint after it at 2 * i. The
    // integration functions use this numbering to pick their wavenumber columns.
    tabs_to_t2(nx2, x2_tab.data(), x2_tab1.data(), nex, x2e.data());
    tabs_to_t2(nx2, u1_x2_tab.data(), u1_x2_tab1.data(), nex, u1e.data());
    tabs_to_t2(nx2, lint_x2_tab.data(), lint_x2_tab1.data(), nex, linte.data());

    // 11. The spectrum: refined-grid tables, then the model of the number.
    tabs_to_t2(nx2, nut_x2_tab.data(), nut_x2_tab1.data(), nex, nute.data());
    // Gives the start of the column of band iw, counted from 1. The first index runs fastest, so
    // with 49 rows band 3 begins 98 values in.
    const auto col = [](farray<double, 2>& a, int iw) {
        return a.data() + static_cast<std::ptrdiff_t>(iw - 1) * a.size(1);
    };
    for (int iw = 1; iw <= nw; ++iw)
        tabs_to_t2(nx2, col(l2_x2_tab, iw), col(l2_x2_tab1, iw), nex, col(l2e, iw));
    if (noisemod == 9)
        construct_corl2(nx2, x2_tab.data(), x2_tab1.data(), nex, x2e.data(), col(l2e, 1), corl2e.data());
    if (lwte)
        diag("* Calculating spectrum: " + ffmt::i(suct_pres_side, 1) + " (1:Suction, 2:Pressure side)...");
    // The axes are turned about x for the Amiet functions, by opposite angles for the two sides.
    // An observer with y = 2 and z = 1 becomes (-1, 2) for the suction side and (1, -2) for the
    // pressure side.
    const double xo = xobsl, yo = suct_pres_side == 1 ? -zobsl : zobsl, zo = suct_pres_side == 1 ? yobsl : -yobsl;
    // Without a pressure gradient at the edge the anisotropy factors from
    // Gamma_p are 0: the length scales have no extent across the layer and
    // along the span, and the model has no spectrum (0 or 0/0 in every band).
    // Every band then holds the floor of the spectrum.
    const bool no_extent = from_gamma && !(gamma_p > 0.0);
    // The count restarts for this call and collects the bands that end up holding the floor.
    nfloor_in_te_noise_model = 0;
    const auto floor_all = [&]() {
        for (int i = 0; i < nw; ++i) pres_spctrm[i] = 1e-90;
        nfloor_in_te_noise_model = std::max(nw, 0);
    };
    if (((noisemod >= 0 && noisemod <= 9) || noisemod == 41) && no_extent) {
        floor_all();
    } else if ((noisemod >= 0 && noisemod <= 9) || noisemod == 41) {
        for (int iw = 1; iw <= nw; ++iw) {
            // The wavenumber grids and spreading tables have no frequency index and are rewritten
            // for each band, so this call must directly precede the integration of the same band.
            calc_kl_phim(omega_dplr[iw - 1], noisemod, splsurfp, chord, nex, u1e.data(), linte.data(), col(l2e, iw),
                         nute.data());
            pres_spctrm[iw - 1] = te_noise_surfp_tno(iw, omega_dplr[iw - 1], bldata, noisemod, splsurfp);
        }
        // Spherical spreading and source length are applied for the far field. A span of 2 m seen
        // from 50 m gives 2 / (4 * pi * 2500), about 6.4e-5.
        if (splsurfp == 1)
            for (int i = 0; i < nw; ++i) pres_spctrm[i] = pres_spctrm[i] * (dspan / (4.0 * pival * r_obs * r_obs));
    } else if (noisemod == 30 || noisemod == 31 || noisemod == 51) {
        if (splsurfp == 2)
            stop_computing({ffmt::line() << "!!",
                            ffmt::line() << "!! SURF. PRES. CALCULATION NOT ALLOWED IF CHOOSING AMIET'S MODEL",
                            ffmt::line() << "!! in subroutine 'TE_NOISE_SPECTRUM' ",
                            ffmt::line() << "!!! STOP COMPUTING !!!"});
        if (no_extent) {
            floor_all();
        } else if (noisemod == 51) {
            te_noise_amiet_new(nw, omega_dplr.data(), pres_spctrm, chord, dspan, u_edge, xo, yo, zo);
            for (int i = 0; i < nw; ++i) pres_spctrm[i] = pres_spctrm[i] * 2.0;
        } else {
            te_noise_amiet(nw, omega_dplr.data(), pres_spctrm, bldata, noisemod, splsurfp, chord, dspan, u_edge, u_tau,
                           delta, xo, yo, zo);
        }
    } else {
        stop_computing({ffmt::line() << "!!",
                        ffmt::line() << "!! Problem with NOISEMOD, SPLSURFP=" << noisemod << splsurfp,
                        ffmt::line() << "!! in subroutine 'TE_NOISE_SPECTRUM' ", ffmt::line() << "!!! STOP PROGRAM !!!"});
    }
    // Any other band without a finite value holds the floor too, as the
    // Amiet models keep it; the section and side are reported once.
    for (int i = 0; i < nw; ++i)
        if (!std::isfinite(pres_spctrm[i])) {
            // Bands already set by floor_all are finite and do not come here, so none is counted
            // twice.
            pres_spctrm[i] = 1e-90;
            ++nfloor_in_te_noise_model;
        }
    if (nfloor_in_te_noise_model > 0) {
        const std::string side = suct_pres_side == 1 ? "suction" : "pressure";
        const std::string section = section_in_te_noise_model.empty() ? "a blade section" : section_in_te_noise_model;
        // The set accepts a section and side once, and later calls for the same pair stay silent.
        // The model number is not part of the key.
        if (floor_reported_in_te_noise_model.insert(section + ", " + side).second) {
            const std::string cause = no_extent ? "no pressure gradient at the edge (dP/dx = 0, Gamma_p = 0) makes "
                                                  "the anisotropy factors of the length scales 0"
                                                : "the model gives no finite value";
            logging::log_warning_c("Trailing-edge noise of " + section + ", " + side + " side, model " +
                                   std::to_string(noisemod) + ": " + cause + "; " +
                                   std::to_string(nfloor_in_te_noise_model) + " of " + std::to_string(nw) +
                                   " bands set to 1e-90");
        }
    }

    // 12. Far-field factors blended between low and high frequencies, the
    // serration factor, and the release.
    if (splsurfp == 1) {
        // The blend runs from half to twice omega_c, a width of 1.5 * omega_c. At omega_c itself b
        // = 0.5 / 1.5 = 1/3, so a third of the high-frequency factor is mixed with two thirds of
        // the low-frequency one.
        const double wl = 0.5 * omega_c, wh = 2.0 * omega_c;
        const bool amiet = noisemod == 30 || noisemod == 31 || noisemod == 51;
        for (int i = 0; i < nw; ++i) {
            const double w = omega_dplr[i];
            double d, c;
            if (w < wl) {
                d = direct_lhf(1);
                c = cvampl_lhf(1);
            } else if (w > wh) {
                d = direct_lhf(2);
                c = cvampl_lhf(2);
            } else {
                const double b = (w - wl) / (1.5 * omega_c);
                d = (1.0 - b) * direct_lhf(1) + b * direct_lhf(2);
                c = (1.0 - b) * cvampl_lhf(1) + b * cvampl_lhf(2);
            }
            // The Amiet functions were given the observer position themselves, so the directivity
            // is not applied a second time; the convective amplification still is.
            if (amiet) d = 1.0;
            pres_spctrm[i] = (d * pres_spctrm[i]) * c;
        }
    }
    if (i_serration_in == 10) {
        std::vector<double> f(omega_dplr.size()), fact(omega_dplr.size());
        // The factor function gets frequencies in Hz, while the rest of this routine works in
        // rad/s.
        for (std::size_t i = 0; i < f.size(); ++i) f[i] = omega_dplr[i] / (2.0 * pival);
        // The boundary-layer thickness stands where the thickness over chord
        // is expected, as the model has always passed it.
        serration_reduction_factor(delta, 2.0 * h_serration_in / chord, 0.0, l_serration_in / (2.0 * h_serration_in), nw,
                                   f.data(), fact.data());
        for (int i = 0; i < nw; ++i) pres_spctrm[i] = pres_spctrm[i] * fact[i];
    }
    // The tables may be freed here, so nothing that reads them can be placed after this call.
    release();
}

}  // namespace trailing_edge_noise_model
