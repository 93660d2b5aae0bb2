/*
 * Reads aero blocks and evaluates the load of one rotor. aeroinput appends an aero input with its
 * rotor and lets the line readers fill them, while given_marks gathers what end_of_block checks.
 * get_aeroload runs a fixed chain in which each step feeds the next: rotor radius, free wind,
 * induction, angle of attack, coefficients and forces. Wind is sampled when newstep is true and
 * kept in the sections and the induction grid, so further evaluations of the same step see the
 * same wind. The prefetch functions affect speed alone.
 */
#include "model/aeroload/aeroload_calls.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ffmt.h"
#include "logging.h"
#include "model/aeroload/aeroload_calcforces.h"
#include "model/aeroload/aeroload_dynstall_ateflap.h"
#include "model/aeroload/aeroload_dynstall_so.h"
#include "model/aeroload/aeroload_induction_bem.h"
#include "model/aeroload/aeroload_induction_nearwake.h"
#include "model/aeroload/aeroload_induction_calls.h"
#include "model/aeroload/aeroload_induction_vawt.h"
#include "model/aeroload/aeroload_noise/aeroload_noise.h"
#include "model/aeroload/aeroload_tools.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/modules/utils.h"
#include "model/windturb/windturb_calls.h"
#include "string_utils.h"

namespace aeroload_calls {
namespace {

// The needed commands of an aero block and its count of link lines.
struct given_marks {
    bool ae_filename = false;
    bool pc_filename = false;
    bool induction_method = false;
    bool tiploss_method = false;
    bool distribution = false;
    bool ae_sets = false;
    bool nblades = false;
    bool hub_vec = false;
    bool aerocalc_method = false;
    // Counts link lines, not linked blades, so it is compared with the blade count at the end of
    // the block.
    int nlinks = 0;
};

// Reads one real starting at word number first; the result starts from 0.
double number(const command_words_type& words, int first, const masterfile_type* mf) {
    double v = 0.0;
    genout_tools::get_parameters(words, first, 1, &v, mf);
    return v;
}

// Serves two commands: "aerosections 50" means the same as "aero_distribution default 50", with
// the count one word earlier. The first definition in a block wins, whichever command gave it.
void distribution_line(aeinp_type& aeinp, given_marks& g, const command_words_type& words,
                       const masterfile_type* mf, bool aerosections) {
    if (aeinp.distribution) {
        logging::log_warning_c("In aero, aero distribution type defined more than once, first definition will be used");
        return;
    }
    auto d = std::make_shared<aero_distribution_type>();
    if (aerosections) {
        d->kind = "default";
        d->number = input_tools::nint(number(words, 2, mf));
    } else {
        d->kind = input_tools::word(words, 2);
        if (d->kind != "default" && d->kind != "ae_file")
            logging::log_error_c("Unknown input parameter to 'aero_distribution': " + d->kind);
        d->number = input_tools::nint(number(words, 3, mf));
    }
    aeinp.distribution = d;
    g.distribution = true;
}

// One set number per blade is expected, so nblades must come earlier in the block: it sizes both
// the list read here and the blade_input array written to.
void ae_sets_line(aeinp_type& aeinp, given_marks& g, const command_words_type& words, const masterfile_type* mf) {
    if (!g.nblades) input_tools::log_text("*** ERROR *** In aero, ae_sets called before nblades is defined - error");
    const int n = aeinp.nblades_inp;
    if (n > 0) {
        farray<double, 1> v;
        v.allocate(n);
        genout_tools::get_parameters(words, 2, n, v, mf);
        // The values are read as reals and cut to whole numbers, so 2.9 becomes set 2.
        for (int i = 1; i <= n; ++i) aeinp.blade_input(i).ae_set = input_tools::trunc_int(v(i));
    }
    g.ae_sets = true;
}

void link_line(aeinp_type& aeinp, given_marks& g, const command_words_type& words, const masterfile_type* mf) {
    const int b = input_tools::trunc_int(number(words, 2, mf));
    // Counted before the blade number is checked, so a line that is turned down below still counts
    // towards the total.
    ++g.nlinks;
    if (b > aeinp.nblades_inp) {
        input_tools::log_line(ffmt::line() << "*** ERROR *** In aero, link blade number " << b
                                           << " larger than nblades - error");
        return;
    }
    // Blade records start at 1, so a lower number has no record to write to.
    if (b < 1) return;
    const std::string& kind = input_tools::word(words, 3);
    if (kind == "mbdy_c2_def")
        aeinp.blade_input(b).link = input_tools::word(words, 4);
    else if (kind == "blade_c2_def")
        aeinp.blade_input(b).link = "blade_c2_def";
    else
        input_tools::log_text("*** ERROR *** In aero, link command not understood - error: the link kind " +
                              std::string(kind.empty() ? "is blank" : "\"" + kind + "\" is neither mbdy_c2_def nor blade_c2_def"));
}

// The third and fourth words are optional. A missing third word gives 0, a missing fourth leaves
// the node as it was, and "last" is stored as node 0.
void hub_vec_line(aeinp_type& aeinp, given_marks& g, const command_words_type& words, const masterfile_type* mf) {
    aeinp.hub_vec_mbdy = input_tools::word(words, 2);
    aeinp.hub_vec_coo = words.nwords >= 3 ? input_tools::trunc_int(number(words, 3, mf)) : 0;
    if (words.nwords >= 4) {
        if (input_tools::word(words, 4) == "last")
            aeinp.hub_vec_node = 0;
        else
            aeinp.hub_vec_node = input_tools::trunc_int(number(words, 4, mf));
    }
    g.hub_vec = true;
}

void rotate_sec_line(aeinp_type& aeinp, rotor_type& rotor, const command_words_type& words,
                     const masterfile_type* mf) {
    vec3 v;
    genout_tools::get_parameters(words, 2, 3, v.data(), mf);
    const double l = utils::vec_length(v);
    // The distance of the input from [0, 180, 0], the one rotation accepted besides none.
    const vec3 d{v(1), v(2) - 180.0, v(3)};
    // A vector of no length has no direction, so a fixed axis with zero angle stands for no
    // rotation.
    if (l < 1.0e-12) {
        aeinp.rotate_sec_axis = vec3{1.0, 0.0, 0.0};
        aeinp.rotate_sec_angle = 0.0;
    } else if (utils::vec_length(d) < 1.0e-6) {
        // The length holds the angle in degrees and the direction the axis: [0, 180, 0] gives the
        // axis (0, 1, 0) and the angle pi.
        aeinp.rotate_sec_axis = vec3{v(1) / l, v(2) / l, v(3) / l};
        aeinp.rotate_sec_angle = l / 180.0 * global_vars::global.pi;
        // get_rotor_freewind reads this flag and mirrors the first coordinate of the BEM grid when
        // it is 0.
        rotor.no_sec_rotation = 0;
    } else {
        aeinp.rotate_sec_axis = vec3{1.0, 0.0, 0.0};
        aeinp.rotate_sec_angle = 0.0;
        input_tools::log_text("*** ERROR *** rotate_sec must be either [0,0,0] or [0,180,0]. Now it is set to [0,0,0]");
    }
}

// A sub-block opened inside the aero block.
void sub_block(masterfile_type*& mf, aeinp_type& aeinp, const command_words_type& words) {
    // mf is a reference, so the place in the input that a sub-block reader reaches is also the
    // place where the aero block reads on.
    const std::string& name = input_tools::word(words, 2);
    if (name == "bemwake_method") {
        aeroload_induction_bem::get_induction_bem_input(mf, aeinp);
    } else if (name == "nearwake_method") {
        aeroload_induction_nearwake::get_induction_nearwake_input(mf, aeinp);
    } else if (name == "aero_noise") {
        aeroload_noise::aeronoise_input(mf);
    } else if (name == "vawtwake_method") {
        aeroload_induction_vawt::get_induction_vawt_input(mf, aeinp);
    } else if (name == "dynstall_so") {
        // The record is created once, so a repeated sub-block adds to the earlier values instead
        // of starting afresh.
        if (!aeinp.dsso_input) aeinp.dsso_input = std::make_shared<dsso_input_type>();
        aeroload_dynstall_so::dynstall_so_input(mf, *aeinp.dsso_input);
    } else if (name == "dynstall_vek" || name == "dynstall_ateflap") {
        // Both names fill the same record, which dynamic stall methods 2 and 3 share.
        if (!aeinp.dsateflap_input) aeinp.dsateflap_input = std::make_shared<dsateflap_input_type>();
        input_tools::log_text("Reading input data for dynamic stall model:");
        aeroload_dynstall_ateflap::dynstall_ateflap_input(mf, *aeinp.dsateflap_input);
    } else {
        input_tools::log_command_line_error(mf);
        input_tools::log_text(aeroload_tools::unknown_command_text(
            name, "aero block's sub-blocks",
            "bemwake_method, nearwake_method, aero_noise, vawtwake_method, dynstall_so, dynstall_vek, "
            "dynstall_ateflap"));
    }
}

// Copies the blade count to the rotor and reports on completeness. A missing command is logged
// here and does not stop the reading.
void end_of_block(const aeinp_type& aeinp, rotor_type& rotor, const given_marks& g) {
    rotor.nblades = aeinp.nblades_inp;
    // The test for zero links keeps a block with no blades from passing as complete through 0 ==
    // 0.
    const bool complete = g.ae_filename && g.pc_filename && g.induction_method && g.tiploss_method &&
                          g.distribution && g.ae_sets && g.nblades && g.hub_vec && g.aerocalc_method &&
                          g.nlinks != 0 && g.nlinks == aeinp.nblades_inp;
    if (complete)
        input_tools::log_text("Aerodynamic commands read with succes");
    else
        input_tools::log_text("*** ERROR *** Not all needed aerodynamic commands present - error");
}

// The coefficient tables of the sections are large (thousands of angles per
// section) and leave the cache between two evaluations, while the angle of
// attack of a section moves little from one evaluation to the next. The
// table rows at each section's last angle, and the records of its stall
// state, are asked for ahead of their use, so that their loads overlap with
// the free-wind and induction work instead of waiting one after another.
// Nothing is computed from them here.
// The rows about the angle's row, a cache line (8 rows) to either side: the
// stall model looks up at its lagged angles, a little off the geometric one.
void prefetch_row(const farray<double, 1>& table, int row) {
    const int n = table.size();
    if (row < 1 || row > n) return;
    const double* t = table.data();
    // Row 20 of 100 asks for rows 12, 20 and 28, which lie 64 bytes apart. The two conditions keep
    // the neighbours inside the table: row 3 of 10 asks for itself alone.
    __builtin_prefetch(t + (row - 1));
    if (row > 8) __builtin_prefetch(t + (row - 9));
    if (row + 8 <= n) __builtin_prefetch(t + (row + 7));
}

void prefetch_section(const aero_section_type& s, double pi) {
    const profdata_type* pd = s.profdata.get();
    // Without profile data or a positive angle step there is no row to work out, and the division
    // below would have no meaning.
    if (pd == nullptr || !(pd->dalfa > 0.0)) return;
    // An angle outside [-pi, pi) (or not finite) is left to the look-up itself.
    const double a = s.alfa;
    // Written as a negated test so that NaN is caught too; converting NaN or a huge value to int
    // is undefined.
    if (!(a >= -pi && a < pi)) return;
    // Row 1 starts at -pi. With a step of 1 degree, an angle of 5.5 degrees lies 185.5 steps up
    // and gives row 186.
    const int row = static_cast<int>((a + pi) / pd->dalfa) + 1;
    prefetch_row(pd->cl, row);
    prefetch_row(pd->cd, row);
    prefetch_row(pd->cm, row);
    const dsateflap_sec_type* ds = s.dsateflap_sec.get();
    if (ds == nullptr) return;
    // The stall records are optional parts of a section, so each pointer is tested before an
    // address is formed from it.
    if (const dynvarstep_type* dv = ds->dynvarstep.get()) {
        __builtin_prefetch(dv);
        __builtin_prefetch(&dv->state_old);
    }
    if (const prepprof_type* pp = ds->prepprof.get()) {
        __builtin_prefetch(pp);
        __builtin_prefetch(&pp->deactivated);
        prefetch_row(pp->cl_fs, row);
        prefetch_row(pp->fsep, row);
    }
}

void prefetch_section_tables(const rotor_type& rotor) {
    const double pi = global_vars::global.pi;
    for (int b = 1; b <= rotor.nblades; ++b) {
        const rotor_blade_type& bl = rotor.blade(b);
        for (int k = 1; k <= bl.nsec; ++k) prefetch_section(bl.sec(k), pi);
    }
}

}  // namespace

// One input and one rotor are appended together and filled side by side. The loop takes one line
// at a time until "end", so commands may come in nearly any order; nblades has to precede ae_sets
// and link, which write into the array it sizes.
void aeroinput(masterfile_type*& masterfile) {
    using aeroload_typesnvars::aeinps_gl;
    using aeroload_typesnvars::rotors_gl;
    aeroload_typesnvars::new_aeinp(aeinps_gl);
    aeroload_typesnvars::new_rotor(rotors_gl);
    aeinp_type& aeinp = aeinps_gl->aeinp(aeinps_gl->naeinp);
    rotor_type& rotor = rotors_gl->rotor(rotors_gl->nrotor);
    given_marks g;
    line_type line;
    command_words_type words;
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string& w1 = input_tools::word(words, 1);
        // Taken anew on each pass, since a sub-block reader is handed masterfile by reference and
        // may move it.
        const masterfile_type* mf = masterfile;
        if (w1.empty() || w1 == ";") {
        } else if (w1 == "name") {
            aeinp.name = input_tools::word(words, 2);
            rotor.name = aeinp.name;
        } else if (w1 == "nblades") {
            const int n = input_tools::trunc_int(number(words, 2, mf));
            // An ae_sets line holds the sets of max_words - 1 blades at most:
            // a larger count can never make a complete block, and its blade
            // array could exhaust the memory. The line is not taken.
            if (n > genout_typesnvars::max_words - 1) {
                input_tools::log_text("*** ERROR *** In aero, nblades " + std::to_string(n) + " larger than the " +
                                      std::to_string(genout_typesnvars::max_words - 1) +
                                      " blades of an ae_sets line - error");
            } else {
                aeinp.nblades_inp = n;
                aeinp.blade_input.allocate(bnd{1, aeinp.nblades_inp});
                g.nblades = true;
            }
        } else if (w1 == "ae_filename") {
            aeinp.ae_filename = input_tools::word(words, 2);
            g.ae_filename = true;
        } else if (w1 == "pc_filename") {
            aeinp.pc_filename = input_tools::word(words, 2);
            g.pc_filename = true;
        } else if (w1 == "induction_method") {
            aeinp.induction_method = input_tools::trunc_int(number(words, 2, mf));
            g.induction_method = true;
        } else if (w1 == "only_update_r_mono_incr") {
            // The value 1 switches the option on; any other value leaves it as it was.
            if (input_tools::trunc_int(number(words, 2, mf)) == 1) aeinp.only_update_r_mono_incr = true;
        } else if (w1 == "tiploss_method") {
            aeinp.tiploss_method = input_tools::trunc_int(number(words, 2, mf));
            g.tiploss_method = true;
        } else if (w1 == "aerocalc_method") {
            aeinp.aerocalc_method = input_tools::trunc_int(number(words, 2, mf));
            g.aerocalc_method = true;
        } else if (w1 == "output_profile_coef_filename") {
            // The presence of this string is what later asks for the file to be written.
            aeinp.output_prof_coef_filename = std::make_shared<std::string>(input_tools::word(words, 2));
        } else if (w1 == "aerosections") {
            distribution_line(aeinp, g, words, mf, true);
        } else if (w1 == "aero_distribution") {
            distribution_line(aeinp, g, words, mf, false);
        } else if (w1 == "ae_sets") {
            ae_sets_line(aeinp, g, words, mf);
        } else if (w1 == "dynstall_method") {
            aeinp.dynstall_method = input_tools::trunc_int(number(words, 2, mf));
        } else if (w1 == "3d_correct_method") {
            aeinp.correct_3d_method = input_tools::trunc_int(number(words, 2, mf));
        } else if (w1 == "link") {
            link_line(aeinp, g, words, mf);
        } else if (w1 == "hub_vec") {
            hub_vec_line(aeinp, g, words, mf);
        } else if (w1 == "rotate_sec") {
            rotate_sec_line(aeinp, rotor, words, mf);
        } else if (w1 == "begin") {
            sub_block(masterfile, aeinp, words);
        } else if (w1 == "end") {
            end_of_block(aeinp, rotor, g);
            return;
        } else {
            input_tools::log_command_line_error(masterfile);
            input_tools::log_text(aeroload_tools::unknown_command_text(w1, "aero block", "name, nblades, ae_filename, pc_filename, induction_method, only_update_r_mono_incr, tiploss_method, aerocalc_method, output_profile_coef_filename, aerosections, aero_distribution, ae_sets, dynstall_method, 3d_correct_method, link, hub_vec, rotate_sec, begin, end"));
            // The model file ended inside the block: the block ends here.
            if (w1 == "exit") {
                end_of_block(aeinp, rotor, g);
                return;
            }
        }
    }
}

// For a BEM rotor vinf becomes the area-weighted mean wind over the polar grid, in rotor
// coordinates. For a VAWT it is the mean wind of the last disc, in global coordinates, and the
// call also rebuilds the disc and grid frames. With dyn_induc but neither model in it, vinf is
// left untouched.
void get_rotor_freewind(rotor_type& rotor, vec3& vinf, bool newstep) {
    if (!rotor.dyn_induc) {
        vinf = vec3{0.0, 0.0, 0.0};
        return;
    }
    const double pi = global_vars::global.pi;
    const auto column = [](const mat33& m, int c) { return vec3{m(1, c), m(2, c), m(3, c)}; };
    if (rotor.dyn_induc->bem) {
        bem_state_type& bem = *rotor.dyn_induc->bem;
        const int nazi = bem.nazi, nrad = bem.nrad;
        const std::int32_t no_shadow = 0;
        // The samples stay in the grid points, so a call without newstep averages the stored wind
        // again with the present velocity of the rotor centre.
        if (newstep) {
            // The free wind is sampled column by column across the rings.
            for (int i = 1; i <= nazi; ++i) {
                // The sine and cosine of the column's azimuth serve all its rings.
                const double psi = 2.0 * pi * (i - 1) / nazi;
                const double sin_psi = std::sin(psi), cos_psi = std::cos(psi);
                for (int j = 1; j <= nrad; ++j) {
                    bem_grid_point_type& gp = bem.grid(i, j);
                    // Grid radii are stored relative to the tip, so the sampled disc follows the
                    // current rotor radius.
                    const double r = bem.radius_nd(j) * rotor.radius;
                    // The grid lies in the plane of rotor axes 1 and 3, with azimuth zero on axis
                    // 3. At 90 degrees and r = 30 the point is (30, 0, 0), or (-30, 0, 0) once
                    // mirrored.
                    vec3 pos_r{r * sin_psi, 0.0, r * cos_psi};
                    if (rotor.no_sec_rotation == 0) pos_r(1) = -pos_r(1);
                    const vec3 d = utils::matmul(rotor.trg, pos_r);
                    vec3 pos_g;
                    for (int c = 1; c <= 3; ++c) pos_g(c) = rotor.center_g(c) + d(c);
                    GETWINDSPEED(pos_g.data(), gp.vfree_gl.data(), &no_shadow);
                }
            }
        }
        // The wind relative to the rotor centre at every grid point, in the
        // grid's order in memory (column after column within a ring); the
        // rotor mean sums them column by column across the rings as before.
        static thread_local std::vector<double> rel_all;
        // The buffer is kept between calls to save an allocation per evaluation. Clamping at zero
        // keeps a negative count from turning into a huge unsigned size.
        rel_all.resize(3 * static_cast<std::size_t>(std::max(nazi, 0)) * static_cast<std::size_t>(std::max(nrad, 0)));
        // The grid points lie far apart (large records): the free wind of the
        // point a few ahead in memory is asked for while this one is taken.
        constexpr int ahead = 4;
        const int npoints = nazi * nrad;
        for (int j = 1; j <= nrad; ++j)
            for (int i = 1; i <= nazi; ++i) {
                bem_grid_point_type& gp = bem.grid(i, j);
                // Keeps the address of the point ahead within the grid: for 16 azimuths and 10
                // rings the last four of the 160 points ask for nothing.
                if ((j - 1) * nazi + (i - 1) + ahead < npoints) {
                    const bem_grid_point_type* next = &gp + ahead;
                    __builtin_prefetch(&next->wsp_loc);
                    __builtin_prefetch(&next->vfree_gl(3));
                }
                // The slots are ordered with rings running fastest, unlike the loop here, so that
                // the summation reads the buffer straight through. With nrad = 10, azimuth 2 and
                // ring 3 start at slot 36.
                double* rel = &rel_all[3 * (static_cast<std::size_t>(i - 1) * nrad + static_cast<std::size_t>(j - 1))];
                vec3 r;
                for (int c = 1; c <= 3; ++c) r(c) = gp.vfree_gl(c) - rotor.center_vel_g(c);
                // The floor of 0.01 m/s keeps the stored speed above zero in still air.
                gp.wsp_loc = std::max(utils::vec3_length(r), 0.01);
                for (int c = 0; c < 3; ++c) rel[c] = r(c + 1);
            }
        vec3 vinf_sum{};
        // The order of the sum matters: floating-point addition is not associative, so swapping
        // the loops could change the last digits of the result.
        for (int i = 1; i <= nazi; ++i)
            for (int j = 1; j <= nrad; ++j) {
                const double* rel = &rel_all[3 * (static_cast<std::size_t>(i - 1) * nrad + static_cast<std::size_t>(j - 1))];
                for (int c = 1; c <= 3; ++c) vinf_sum(c) += bem.area(j) * rel[c - 1];
            }
        // The entry after the last ring is the divisor, so it must hold the total of the ring
        // areas for the result to be a mean.
        for (int c = 1; c <= 3; ++c) vinf_sum(c) /= bem.area(bem.nrad + 1);
        vinf = utils::matmul(rotor.tgr, vinf_sum);
        return;
    }
    if (!rotor.dyn_induc->vawt) return;

    vawt_induc_type& v = *rotor.dyn_induc->vawt;
    const int nb = rotor.nblades;
    const vec3 t1 = column(rotor.trg, 1), t2 = column(rotor.trg, 2), t3 = column(rotor.trg, 3);
    // Disc frames, radii and heights.
    for (int i = 1; i <= v.ndisc; ++i) {
        vawt_disc_type& disc = v.disc(i);
        // The mean wind left by the preceding call sets the direction of the disc, because the new
        // mean is formed at the end of this function.
        const vec3 w = disc.wind_mean;
        vinf = w;
        // Turning about the first rotor axis leaves that axis as it is and brings the third one
        // onto the line of the second, the rotor axis.
        vec3 a1 = utils::rotate(t1, t1, -pi / 2.0);
        vec3 a2 = utils::rotate(t2, t1, -pi / 2.0);
        const vec3 a3 = utils::rotate(t3, t1, -pi / 2.0);
        const auto dot = [](const vec3& a, const vec3& b) { return a(1) * b(1) + a(2) * b(2) + a(3) * b(3); };
        // Angle of the mean wind within the disc plane. Turning a1 and a2 by it about a3 lines a1
        // up with the wind, so azimuth counts from the wind direction.
        const double theta = std::atan2(dot(a2, w), dot(a1, w));
        a1 = utils::rotate(a1, a3, theta);
        a2 = utils::rotate(a2, a3, theta);
        for (int r = 1; r <= 3; ++r) {
            disc.tdg(r, 1) = a1(r);
            disc.tdg(r, 2) = a2(r);
            disc.tdg(r, 3) = a3(r);
        }
        disc.tgd = utils::transpose(disc.tdg);
        double rs = 0.0, zs = 0.0;
        for (int b = 1; b <= nb; ++b) {
            // Disc i is made of section i of each blade, so all blades need at least ndisc
            // sections. Radius and height are means over the blades.
            const vec3& p = rotor.blade(b).sec(i).pos_g;
            rs += utils::distance(a3, rotor.center_g, p);
            zs += p(3);
        }
        v.radius(i) = rs / nb;
        v.pos_z(i) = zs / nb;
    }
    // Azimuth of the sections of each disc in its own axes.
    farray<double, 1> psi_k;
    psi_k.allocate(v.ndisc);
    for (int k = 1; k <= v.ndisc; ++k) {
        double s = 0.0;
        for (int b = 1; b <= nb; ++b) {
            const vec3 q = utils::matmul(v.disc(k).tgd, rotor.blade(b).sec(k).pos_g);
            s += std::atan2(-q(1), q(2));
        }
        psi_k(k) = s / nb;
    }
    const auto phi = [&](int k) {
        // Lean of the blade between discs k and k + 1, from the shift in arc length over the drop
        // in height. A shift of 2 m over 10 m gives about 11.3 degrees. k may go up to ndisc - 1.
        return std::atan2(psi_k(k + 1) * v.radius(k + 1) - psi_k(k) * v.radius(k), v.pos_z(k) - v.pos_z(k + 1));
    };
    const std::int32_t shadow = -1;
    for (int h = 1; h <= v.ndisc; ++h) {
        // Cone angle: slope at the disc's height of the parabola r(z) through
        // three discs, in Lagrange form.
        const int first = h == 1 ? 1 : (h == v.ndisc ? v.ndisc - 2 : h - 1);
        // An inner disc takes one neighbour on each side, and an end disc the nearest three: of 10
        // discs, disc 1 uses 1 to 3, disc 5 uses 4 to 6 and disc 10 uses 8 to 10. At least three
        // discs are needed, at different heights, as the height differences are divisors below.
        const double z1 = v.pos_z(first), z2 = v.pos_z(first + 1), z3 = v.pos_z(first + 2);
        const double r1 = v.radius(first), r2 = v.radius(first + 1), r3 = v.radius(first + 2);
        const double z = v.pos_z(h);
        const double slope = r1 * ((z - z2) + (z - z3)) / ((z1 - z2) * (z1 - z3)) +
                             r2 * ((z - z1) + (z - z3)) / ((z2 - z1) * (z2 - z3)) +
                             r3 * ((z - z1) + (z - z2)) / ((z3 - z1) * (z3 - z2));
        // For heights 0, 10, 20 and radii 5, 8, 5 the slope is 0.6 at the first disc, giving about
        // -31 degrees, and 0 at the middle one.
        v.gamma(h) = -std::atan(slope);
        // An end disc has one interval beside it and takes its angle; an inner disc takes the mean
        // of the two.
        if (h == 1)
            v.beta(h) = phi(1);
        else if (h == v.ndisc)
            v.beta(h) = phi(v.ndisc - 1);
        else
            v.beta(h) = (phi(h - 1) + phi(h)) * 0.5;

        vawt_disc_type& disc = v.disc(h);
        const vec3 a1 = column(disc.tdg, 1), a2 = column(disc.tdg, 2), a3 = column(disc.tdg, 3);
        for (int i = 1; i <= v.nazi; ++i) {
            vawt_grid_type& g = disc.grid(i);
            const double psi = v.azimuth(i);
            vec3 c[3] = {utils::rotate(a1, a3, psi), utils::rotate(a2, a3, psi), a3};
            // The tilt turns about c[0], which comes first in the loop and is unchanged by a turn
            // about itself, so all three turns use the same axis.
            if (disc.active)
                for (int k = 0; k < 3; ++k) c[k] = utils::rotate(c[k], c[0], v.gamma(h));
            for (int r = 1; r <= 3; ++r)
                for (int k = 0; k < 3; ++k) g.tpg(r, k + 1) = c[k](r);
            // The axes are perpendicular unit vectors, so the transpose is the inverse
            // transformation.
            g.tgp = utils::transpose(g.tpg);
        }
        // An inactive disc gets its frames but no wind, and its mean wind keeps the old value.
        if (!disc.active) continue;
        disc.wind_mean = vec3{0.0, 0.0, 0.0};
        for (int i = 1; i <= v.nazi; ++i) {
            vawt_grid_type& g = disc.grid(i);
            // The grid point lies one disc radius out along the negative second axis of its own
            // frame.
            const vec3 off = utils::matmul(g.tpg, vec3{0.0, -v.radius(h), 0.0});
            for (int r = 1; r <= 3; ++r) g.pos(r) = rotor.center_g(r) + off(r);
            g.pos(3) += v.pos_z(h);
            if (newstep) GETWINDSPEED(g.pos.data(), g.wind.data(), &shadow);
            for (int r = 1; r <= 3; ++r) disc.wind_mean(r) += g.wind(r);
            g.wind_speed = std::max(utils::vec3_length(g.wind), 0.01);
        }
        for (int r = 1; r <= 3; ++r) disc.wind_mean(r) /= v.nazi;
    }
}

// Several blades give the mean distance of their last sections from the common centre of those
// sections, so two tips 120 m apart give 60 m. One blade has no such centre, so its distance from
// the rotor axis is used. Without blades the result is 0.
double tip_radius(const rotor_type& rotor) {
    const int n = rotor.nblades;
    double radius = 0.0;
    if (n == 1) {
        const rotor_blade_type& bl = rotor.blade(1);
        vec3 d;
        for (int c = 1; c <= 3; ++c) d(c) = bl.sec(bl.nsec).pos_g(c) - rotor.center_g(c);
        // The second column of trg is the rotor axis in global coordinates. Its cross product with
        // d drops the part of d along the axis, and the length left is the distance from it.
        const vec3 axis{rotor.trg(1, 2), rotor.trg(2, 2), rotor.trg(3, 2)};
        radius = utils::vec3_length(utils::crossprod(axis, d));
    } else if (n > 1) {
        vec3 center{};
        for (int b = 1; b <= n; ++b)
            for (int c = 1; c <= 3; ++c) center(c) += rotor.blade(b).sec(rotor.blade(b).nsec).pos_g(c) / n;
        for (int b = 1; b <= n; ++b) {
            vec3 d;
            for (int c = 1; c <= 3; ++c) d(c) = rotor.blade(b).sec(rotor.blade(b).nsec).pos_g(c) - center(c);
            radius += utils::vec3_length(d) / n;
        }
    }
    return radius;
}

void get_aeroload(rotor_type& rotor, aeinp_type& aeinp, bool newstep, bool startseq) {
    // Kept between calls, because get_rotor_freewind does not set it for every kind of induction.
    static vec3 vinf{};
    // Runs before the steps below overwrite the angles and loads of the sections, so at a new step
    // it still finds those of the preceding evaluation.
    if (newstep) aeroload_noise::aeronoise_calc(rotor, newstep);

    const int n = rotor.nblades;
    // Needed first, since the BEM grid is scaled with it when the wind is sampled.
    rotor.radius = tip_radius(rotor);
    // Keeps the largest diameter met so far over all rotors and evaluations.
    global_vars::global.max_rotor_diameter = std::max(global_vars::global.max_rotor_diameter, 2.0 * rotor.radius);

    if (aeinp.aerocalc_method == 1) {
        if (newstep && aeinp.update_sec_freewind) {
            const std::int32_t shadow = -1;
            for (int b = 1; b <= n; ++b)
                for (int s = 1; s <= rotor.blade(b).nsec; ++s) {
                    aero_section_type& sec = rotor.blade(b).sec(s);
                    GETWINDSPEED(sec.pos_g.data(), sec.wsp_g.data(), &shadow);
                }
        }
        // Done at the first evaluation and not while reading, because the lift correction needs
        // the positions of the sections. The flag is kept per rotor and prevents a second
        // correction of the same tables.
        if (!rotor.post_init_done) {
            aeroload_calcforces::get_aeroloads_post_init(rotor, aeinp);
            aeroload_induction_calls::get_induction_post_init(rotor, aeinp);
            rotor.post_init_done = true;
        }
        prefetch_section_tables(rotor);
        // The order is fixed: induction needs the mean wind, and the angle of attack needs the
        // induced velocities.
        get_rotor_freewind(rotor, vinf, newstep);
        aeroload_induction_calls::get_induction(rotor, aeinp, vinf, newstep);
        aeroload_calcforces::calc_alfavrel(rotor);

        const double pi = global_vars::global.pi;
        const auto static_coef = [&](aero_section_type& s) {
            aeroload_tools::interpolate_profcoef(*s.profdata, s.alfa, s.cl, s.cd, s.cm);
            if (aeinp.induction_method == 3) {
                // Without arm or rotation the correction is nil.
                const double d = utils::vec3_length(s.profdata->force_offset);
                const double w = s.omega_g(3);
                const double v = s.vrel;
                if (d == 0.0 || w == 0.0) return;
                s.cl = s.cl + w * (d * pi / v);
                // Uses the lift already corrected on the line above, so these two lines cannot
                // change places.
                s.cd = s.cd + w * (d * s.cl / v);
                s.cm = s.cm - w * (d * (pi * 0.5) / v);
            }
        };
        // The rows of the section two ahead at its new angle of attack are
        // asked for again just before they are needed (the earlier requests
        // of the whole rotor may have left the nearest cache).
        constexpr int ahead = 2;
        for (int b = 1; b <= n; ++b)
            for (int k = 1; k <= rotor.blade(b).nsec; ++k) {
                aero_section_type& s = rotor.blade(b).sec(k);
                if (k + ahead <= rotor.blade(b).nsec) prefetch_section(rotor.blade(b).sec(k + ahead), pi);
                // The rotor's method is copied for each section, so that -1 can be replaced by the
                // section's own model without touching the input.
                int m = aeinp.dynstall_method;
                // A section without a stall model of its own runs on its static tables.
                if (m == -1) m = s.profdata->stall_model.value_or(0);
                if (m == 0)
                    static_coef(s);
                else if (m == 1)
                    aeroload_dynstall_so::dynstall_so_calc(s, newstep, *aeinp.dsso_input);
                else if (m == 2 || m == 3)
                    aeroload_dynstall_ateflap::dynstall_ateflap_calc(s, newstep, *aeinp.dsateflap_input);
            }
        // Comes after the loop over all sections, as it reads the cl, cd and cm set there.
        aeroload_calcforces::get_aeroloads_normal(rotor, startseq);
    }
    // Called for any aerocalc_method and after the loads, with newstep given as false whatever the
    // caller passed.
    aeroload_noise::aeronoise_calc(rotor, false);
}

}  // namespace aeroload_calls
