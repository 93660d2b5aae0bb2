/*
 * Reads a drag element, spreads its sections along a main body and computes the wind drag on them.
 * Input stores the section count and a table of z, coefficient and diameter; initialisation turns
 * these into sections with their own position, coefficient and diameter; the load functions then
 * work from the sections alone. They share section_drag, which leaves its result in flocal, and
 * differ in how they scale it and whether they renew the wind. Lists and tables count from 1.
 */
#include "model/aerodrag/aerodrag_element.h"

#include <cmath>
#include <string>

#include "logging.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/modules/utils.h"
#include "model/topologi/topologi_c2def.h"
#include "model/topologi/topologi_mainbody_typesnvars.h"
#include "model/windturb/windturb_calls.h"
#include "model/windturb/windturb_typesnvars.h"
#include "string_utils.h"

namespace aerodrag_element {

// The array is enlarged before nelm is raised, so nelm does not exceed the number of elements
// allocated.
void aerodragelement_add(aerodrag_object_type& object) {
    if (object.nelm < 1) {
        object.nelm = 1;
        object.elm.allocate(1);
        return;
    }
    object.elm.grow(object.nelm + 1);
    ++object.nelm;
}

void aerodragelement_input(masterfile_type*& masterfile, aerodrag_element_type& element) {
    // The first four flags record which required commands have arrived and decide just the message
    // logged at "end"; nothing is returned to the caller.
    bool body = false, sections = false, table_size = false, complete = false, error = false;
    int k = 0;
    line_type line;
    command_words_type words;
    double v[3];
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string& w1 = input_tools::word(words, 1);
        bool end = false;
        if (w1 == "body_name" || w1 == "mbdy_name") {
            element.mbdy_name = input_tools::word(words, 2);
            body = true;
        } else if (w1 == "aerodrag_sections") {
            element.input.distribution = input_tools::word(words, 2);
            // Another distribution ends the reading at once, and aerodragelement_init later gives
            // such an element no sections.
            if (element.input.distribution != "uniform") return;
            genout_tools::get_parameters(words, 3, 1, v, masterfile);
            // The sections divide the centre line into nsec - 1 parts.
            if (!input_tools::placed_sections_ok(masterfile, 3, input_tools::nint(v[0]), 2)) return;
            element.nsec = input_tools::nint(v[0]);
            sections = true;
        } else if (w1 == "nsec") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            if (table_size) {
                // The table has its size already.
                input_tools::log_command_line_error(masterfile);
            } else if (!input_tools::count_of_lines_ok(masterfile, "nsec", input_tools::nint(v[0]), 0)) {
                // One "sec" line a row: a count beyond the lines left is damaged.
                return;
            } else {
                element.input.ndata = input_tools::nint(v[0]);
                // With a count of 0 the table is empty, the first "sec" line is refused and
                // complete stays false.
                element.input.sec.allocate(std::max(element.input.ndata, 0));
                table_size = true;
            }
        } else if (w1 == "sec") {
            genout_tools::get_parameters(words, 2, 3, v, masterfile);
            // The rows go straight into the array that "nsec" sizes, so "nsec" has to come first.
            if (!table_size) {
                input_tools::log_text(
                    "*** ERROR *** Error in aerodrag element data command - ndata not specifyed before data");
                return;
            }
            ++k;
            // Checked before the row is stored, as index k would otherwise lie beyond the table.
            if (k > element.input.ndata) {
                input_tools::log_text("*** ERROR *** More input sections rows than specified in nsec");
                return;
            }
            element.input.sec(k) = aerodrag_input_sec_type{v[0], v[1], v[2]};
            if (k == 1) {
                // The tolerance lets a rounded zero through: -1e-7 is accepted, -0.01 ends the
                // reading.
                if (v[0] < -1e-6) {
                    input_tools::log_text("*** ERROR *** Z in aerodrag element section 1 <0.0 - Error");
                    return;
                }
            } else if (element.input.sec(k - 1).z >= v[0]) {
                // Equal z values are refused too, since two rows at one z leave no span to
                // interpolate over. The row stays stored and reading continues.
                input_tools::log_text(
                    "*** ERROR **** Z in aerodrag element section data not continously increasing - Error");
                error = true;
            }
            if (k == element.input.ndata) complete = true;
        } else if (w1 == "update_states") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            element.update_states = input_tools::trunc_int(v[0]) == 1;
        } else if (w1.empty()) {
        } else if (w1 == "end") {
            input_tools::log_text(body && sections && table_size && complete
                                      ? "aerodrag element commands read with succes"
                                      : "*** ERROR *** Not all needed aerodrag element commands present - error");
            end = true;
        } else {
            input_tools::log_command_line_error(masterfile);
            // The model file ended inside the sub-block.
            if (w1 == "exit") return;
        }
        if (error) input_tools::log_command_line_error(masterfile);
        if (end) return;
    }
}

// Needs the element's input and the body's centre line to be read already. The steps build on each
// other: positions, then distances along the body, then the table values at those distances.
void aerodragelement_init(aerodrag_element_type& element) {
    topologi_typesnvars::main_body_input_type& mb =
        topologi_mainbody_typesnvars::get_main_body_input_by_name(element.mbdy_name);
    c2def_input_type* c2 = mb.c2def_input.get();
    // With nsec at 0 the loops here and in the load functions do not run, so the element gives no
    // load.
    if (element.input.distribution != "uniform") element.nsec = 0;
    if (c2 == nullptr) element.nsec = 0;
    element.sec.allocate(std::max(element.nsec, 0));
    const int nsec = element.nsec;
    // Step between sections as a fraction of the centre line: 5 sections give 0.25 and the places
    // 0, 0.25, 0.5, 0.75 and 1. With no sections the value is -1 and unused.
    const double r = 1.0 / (nsec - 1.0);
    for (int i = 0; i < nsec; ++i) {
        aero_section_type& p = element.sec(i + 1).point;
        topologi_c2def::get_body_posnorientation(*c2, i * r, p.pos_b, p.tsb);
        // The transpose of a rotation matrix is its inverse, so tbs turns the opposite way to tsb.
        for (int a = 1; a <= 3; ++a)
            for (int b = 1; b <= 3; ++b) p.tbs(a, b) = p.tsb(b, a);
    }
    // The radius adds up the straight distances between neighbouring sections, so the order must
    // be ascending. From 0 at section 1, gaps of 3 and 4 give 3 and 7.
    for (int k = 2; k <= nsec; ++k) {
        const vec3& a = element.sec(k).point.pos_b;
        const vec3& b = element.sec(k - 1).point.pos_b;
        const vec3 d{a(1) - b(1), a(2) - b(2), a(3) - b(3)};
        element.sec(k).point.radius = element.sec(k - 1).point.radius + utils::vec3_length(d);
    }
    const int n = element.input.ndata;
    if (n < 1 && nsec > 0) {
        logging::log_warning_c("Aerodrag element on " + std::string(stringutils::trim_trailing_blanks(element.mbdy_name)) +
                               " has no table rows - no drag");
        return;
    }
    const farray<aerodrag_input_sec_type, 1>& t = element.input.sec;
    for (int k = 1; k <= nsec; ++k) {
        aerodrag_section_type& sec = element.sec(k);
        const double s = sec.point.radius;
        // A single row holds for the whole body, as there is no second one to interpolate with.
        if (n < 2) {
            sec.cd = t(1).cd;
            sec.diameter = t(1).diameter;
        } else {
            // Finds the first row with z above s, or stops at the last row. For z of 0, 10 and 20,
            // s = 12 gives j = 3 and so rows 2 and 3; s = 25 uses the same pair.
            int j = 1;
            while (j != n && s >= t(j).z) ++j;
            // When s lies below the first row the first two rows are used; without this, row 0
            // would be read.
            if (j == 1) j = 2;
            sec.cd = utils::intpol(s, t(j - 1).z, t(j).z, t(j - 1).cd, t(j).cd);
            sec.diameter = utils::intpol(s, t(j - 1).z, t(j).z, t(j - 1).diameter, t(j).diameter);
        }
        // The force is proportional to the diameter, so a negative one would turn the drag against
        // the relative wind.
        if (sec.diameter < 0.0) {
            input_tools::log_line(ffmt::line() << "*** ERROR *** In aerodrag of " << stringutils::trim_trailing_blanks(element.mbdy_name)
                                               << " the diameter is negative at radius " << s);
            input_tools::log_text("Local diameter is internally set to zero!");
            sec.diameter = 0.0;
        }
    }
}

namespace {

// Expects pos_g, vel_g and tgs to be current. Without new_wind the wind stored by the last look-up
// is used again, while the section's motion still enters with its present value.
void section_drag(aerodrag_section_type& sec, bool new_wind) {
    if (new_wind) {
        const std::int32_t no_shadow = 0;
        GETWINDSPEED(sec.point.pos_g.data(), sec.wsp_gl.data(), &no_shadow);
    }
    const vec3 d{sec.wsp_gl(1) - sec.point.vel_g(1), sec.wsp_gl(2) - sec.point.vel_g(2),
                 sec.wsp_gl(3) - sec.point.vel_g(3)};
    // Turns the relative wind from global into section coordinates, where the two cross directions
    // are components 1 and 2.
    for (int i = 1; i <= 3; ++i)
        sec.vrel(i) = sec.point.tgs(i, 1) * d(1) + sec.point.tgs(i, 2) * d(2) + sec.point.tgs(i, 3) * d(3);
    const double q = 0.5 * windturb_typesnvars::gwsd.density;
    for (int a = 1; a <= 2; ++a) {
        // Squaring loses the direction, so the sign is put back. Density 1.25, speed -4, diameter
        // 2 and coefficient 1 give -0.625 * 16 * 2 = -20 per unit length. Each component is
        // squared on its own.
        const double sgn = sec.vrel(a) < 0.0 ? -1.0 : 1.0;
        sec.flocal(a) = sgn * q * sec.vrel(a) * sec.vrel(a) * sec.diameter * sec.cd;
    }
    // No drag acts along the section's third axis, whatever the relative wind there.
    sec.flocal(3) = 0.0;
}

}  // namespace

void aerodragelement_getload(bool new_wind, aerodrag_element_type& element) {
    const double t = global_vars::global.time;
    const double pi = global_vars::global.pi;
    double f = 1.0;
    // The load is zero before time 5 and rises as a squared sine to its full value at 10, passing
    // one half at 7.5, so it sets in without a jump.
    if (t < 5.0)
        f = 0.0;
    else if (t < 10.0)
        f = std::pow(std::sin((t - 5.0) * (pi / 2.0) / 5.0), 2);
    for (int k = 1; k <= element.nsec; ++k) {
        aerodrag_section_type& sec = element.sec(k);
        section_drag(sec, new_wind);
        for (int i = 1; i <= 3; ++i) {
            // The factor goes on the copy, so flocal keeps the unscaled force.
            sec.point.force_sec(i) = f * sec.flocal(i);
            sec.point.moment_sec(i) = 0.0;
        }
    }
}

void aerodragelement_getload_ini(aerodrag_element_type& element) {
    for (int k = 1; k <= element.nsec; ++k) {
        aerodrag_section_type& sec = element.sec(k);
        // The wind fetched here stays in the section, where a later aerodragelement_getload
        // without new_wind can use it.
        section_drag(sec, true);
        for (int i = 1; i <= 3; ++i) {
            sec.point.force_sec(i) = sec.flocal(i);
            sec.point.moment_sec(i) = 0.0;
        }
    }
}

}  // namespace aerodrag_element
