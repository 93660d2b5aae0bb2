/*
 * Registers the output sensors of the hydrodynamic loads and the water, and evaluates them.
 * hydro_output turns one sensor line into one, three or six consecutive sensors and stores the
 * keyword, numbers and labels needed later. hydro_calc_output then walks the sensor list and lets
 * the handler of each keyword fill its channels from the element sections, the water routines or
 * the load links. Numbers and keyword sit on the first channel only, so a handler has to step over
 * exactly as many channels as registration appended. Values are renewed at each evaluation,
 * whereas the texts normally stay as first written.
 */
#include "model/hydroload/hydroload_output.h"

#include <array>
#include <span>
#include <string>

#include "ffmt.h"
#include "model/aeroload/aeroload_tools.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/hydroload/hydroload_water.h"
#include "model/loadlinker/gen_mbdy_link.h"
#include "model/modules/utils.h"
#include "string_utils.h"

namespace hydroload_output {

// Record copied over a one-channel sensor that has no data. It is filled by hydro_output, so it is
// ready before such a sensor can exist.
output_value_type ov_empty;

namespace {

// ---- Keywords ------------------------------------------------------------------------

// The section vector of an element-load keyword.
using section_vector = vec3 (*)(const hydro_section_type&);

// One element-load keyword: how to get its vector in section axes, and the texts for output in
// global or section axes. The unit applies after the division by 1000 in element_load.
struct load_keyword {
    const char* word;
    section_vector vector;
    const char* unit;
    const char* name_global;
    const char* name_section;
    const char* prefix;
    const char* message;
};

// The array size has to equal the number of rows: a row too few would leave a null word, which
// find_load_keyword cannot compare. The order of the rows has no effect on the result, as the
// words differ.
const std::array<load_keyword, 15> load_keywords = {{
    {"fb", [](const hydro_section_type& s) { return s.fb; }, "kN/m", "Hydro Fb gl.coo.,", "Hydro Fb sec.coo.,",
     "Hydro Buoyancy force distributed force/m ", "*** ERROR *** Error in coordinates system, output hydro Buoyancy"},
    {"mb", [](const hydro_section_type& s) { return s.mb; }, "kNm/m", "Hydro Mb gl.coo.,", "Hydro Mb sec.coo.,",
     "Hydro Buoyancy Moment distributed moment/m ",
     "*** ERROR *** Error in coordinates system, output hydro Buoyancy Moment"},
    {"cfb", [](const hydro_section_type& s) { return s.cfb; }, "kN", "Hydro CFb gl.coo.,", "Hydro CFb sec.coo.,",
     "Concentrated Hydrostatic Buoyancy force end body ",
     "*** ERROR *** Error in coordinates system, output concentrated hydro Buoyancy"},
    {"cmb", [](const hydro_section_type& s) { return s.cmb; }, "kNm", "Hydro CMb gl.coo.,", "Hydro CMb sec.coo.,",
     "Concentrated Hydrostatic Buoyancy Moment end body ",
     "*** ERROR *** Error in coordinates system, output concentrated hydro Buoyancy moment"},
    {"cfdrag", [](const hydro_section_type& s) { return s.cfdrag; }, "kN", "Hydro CFdrag gl.coo.,",
     "Hydro CFdrag sec.coo.,", "Concentrated forces from axial damping ",
     "*** ERROR *** Error in coordinates system, output hydro CFdrag"},
    {"cfm", [](const hydro_section_type& s) { return s.cfm; }, "kN", "Hydro CFm gl.coo.,", "Hydro CFm sec.coo.,",
     "Concentrated forces from axial hydro mass ", "*** ERROR *** Error in coordinates system, output hydro CFm"},
    {"fdyn", [](const hydro_section_type& s) { return s.fdyn; }, "kN/m", "Hydro Fdyn gl.coo.,", "Hydro Fdyn sec.coo.,",
     "Distributed forces from dynamic wave pressure force/m ",
     "*** ERROR *** Error in coordinates system, output hydro Fdyn"},
    {"cfdyn", [](const hydro_section_type& s) { return s.cfdyn; }, "kN", "Hydro CFdyn gl.coo.,",
     "Hydro CFdyn sec.coo.,", "Concentrated forces from dynamic wave pressure end body ",
     "*** ERROR *** Error in coordinates system, output hydro CFdyn"},
    {"fpres",
     [](const hydro_section_type& s) {
         // The one row without a stored vector of its own: it sums the hydrostatic and the dynamic
         // end force, both in section axes.
         return vec3{s.cfb(1) + s.cfdyn(1), s.cfb(2) + s.cfdyn(2), s.cfb(3) + s.cfdyn(3)};
     },
     "kN", "Hydro Fpres gl.coo.,", "Hydro Fpres sec.coo.,", "Concentrated force from pressure hydrostatic+dyn end body ",
     "*** ERROR *** Error in coordinates system, output hydro Fpres"},
    {"secfrc", [](const hydro_section_type& s) { return s.point.force_sec; }, "kN/m", "Hydro secfrc gl.coo.,",
     "Hydro secfrc sec.coo.,", "Total hydro sectional force force/m ",
     "*** ERROR *** Error in coordinates system, output hydro secfrc"},
    {"secmom", [](const hydro_section_type& s) { return s.point.moment_sec; }, "kNm/m", "Hydro secmom gl.coo.,",
     "Hydro secmom sec.coo.,", "Total sectional hydro Moment moment/m ",
     "*** ERROR *** Error in coordinates system, output hydro secmom"},
    {"cfrc", [](const hydro_section_type& s) { return s.point.fconc; }, "kN", "Hydro cfrc gl.coo.,",
     "Hydro cfrc sec.coo.,", "Total hydro concentrated force at body ends ",
     "*** ERROR *** Error in coordinates system, output hydro cfrc"},
    {"cmom", [](const hydro_section_type& s) { return s.point.mconc; }, "kNm", "Hydro cmom gl.coo.,",
     "Hydro cmom sec.coo.,", "Total hydro concentrated moment at body ends ",
     "*** ERROR *** Error in coordinates system, output hydro cmom"},
    {"fm", [](const hydro_section_type& s) { return s.fm; }, "kN/m", "Hydro Fm gl.coo.,", "Hydro Fm sec.coo.,",
     "Hydro Fm radial force/m ", "*** ERROR *** Error in coordinates system, output hydro Fm"},
    {"fd", [](const hydro_section_type& s) { return s.fd; }, "kN/m", "Hydro Fd gl.coo.,", "Hydro Fd sec.coo.,",
     "Hydro Fd radial force/m ", "*** ERROR *** Error in coordinates system, output hydro Fd"},
}};

// The result points into the constant table and so stays valid; null means the word is not an
// element-load keyword.
const load_keyword* find_load_keyword(std::string_view w) {
    for (const load_keyword& k : load_keywords)
        if (w == k.word) return &k;
    return nullptr;
}

// Channels of a keyword's sensor and the count of its numbers; 0 channels
// for a word that is none of the twenty.
struct keyword_shape {
    // Consecutive sensors the keyword occupies; its handler must advance by the same count.
    int channels = 0;
    // Numbers read from word 3 onwards into params of the first channel.
    int numbers = 0;
};

// For example "fb" gives 3 channels and 3 numbers: element, radius and axes code. The totals give
// 0 numbers because their word 3 may be "all" and is kept as text.
keyword_shape shape_of(std::string_view w) {
    if (w == "water_surface") return {1, 2};
    if (w == "water_vel_acc") return {6, 3};
    if (w == "water_pressure") return {1, 3};
    if (find_load_keyword(w) != nullptr) return {3, 3};
    if (w == "totfrc" || w == "totmom") return {3, 0};
    return {};
}

bool blank(const std::string& s) { return stringutils::trim_trailing_blanks(s).empty(); }

// Keeps a text that is already there, so the wording of the first evaluation survives the later
// ones.
void set_if_blank(std::string& field, const std::string& text) {
    if (blank(field)) field = text;
}

// Only trailing blanks go, so a leading blank still makes a word differ from its keyword.
std::string trimmed(std::string_view s) { return std::string(stringutils::trim_trailing_blanks(s)); }

// A number of a description: 7 characters with 2 decimals.
std::string num(double x) { return ffmt::f(x, 7, 2); }

// A description: the items as written, trailing blanks dropped.
std::string desc_text(const std::string& text) { return input_tools::cut(trimmed(text), 512); }

// n must be the number of sensors the line has appended so far, otherwise sensors of earlier lines
// would go or surplus ones remain.
void reject(const masterfile_type* masterfile, output_type& object, int n) {
    input_tools::log_command_line_error(masterfile);
    input_tools::log_text("Output sensor neglected");
    genout_tools::decr_output_sensor(object, n);
}

}  // namespace

// ---- Sensor lines --------------------------------------------------------------------------

void hydro_output(const command_words_type& words, const masterfile_type* masterfile, output_type& object) {
    ov_empty = output_value_type{"empty", "empty", "", 0.0};
    genout_tools::inc_output_sensor(object, 1);
    // The count after the increment is the index of the line's first channel.
    const int c = object.nsensor;
    object.sensor(c).words(1) = input_tools::cut(input_tools::word(words, 1), 50);
    const std::string& w2 = input_tools::word(words, 2);
    const keyword_shape shape = shape_of(w2);
    // Tested before the remaining channels are appended, so just the one sensor has to be taken
    // back.
    if (shape.channels == 0) {
        reject(masterfile, object, 1);
        return;
    }
    if (shape.numbers > 0) genout_tools::get_parameters(words, 3, shape.numbers, object.sensor(c).params, masterfile);
    const int m = shape.channels;
    if (m > 1) {
        // The first channel exists already, so m - 1 are missing. They must be there before the
        // span over all m channels is formed.
        genout_tools::inc_output_sensor(object, m - 1);
        int status = 0;
        genout_tools::get_only_exclude(words, std::span<sensor_type>(object.sensor.ptr(c), static_cast<std::size_t>(m)),
                                       status);
        // A refused channel selection drops the whole line, hence all m channels.
        if (status == -1) {
            reject(masterfile, object, m);
            return;
        }
    }
    genout_tools::get_label(words, object.sensor(c).label);
    genout_tools::get_id(words, object.sensor(c).id);
    // Each channel is output on its own and puts its own label into its description, so the first
    // channel's label and id are copied to the rest.
    for (int i = c + 1; i < c + m; ++i) {
        object.sensor(i).label = object.sensor(c).label;
        object.sensor(i).id = object.sensor(c).id;
    }
    object.sensor(c).words(2) = input_tools::cut(w2, 50);
    // Word 3 is "all" or an element number and is parsed in totals at each evaluation.
    if (w2 == "totfrc" || w2 == "totmom") {
        object.sensor(c).words(3) = input_tools::cut(input_tools::word(words, 3), 50);
        object.sensor(c).words(4) = input_tools::cut(input_tools::word(words, 4), 50);
    }
}

// ---- Section look-up -----------------------------------------------------------------------

int getnearestsecnumber_hy(const hydro_element_type& element, double radius) {
    // Finds the section by position along the body, which needs section radii in ascending order.
    // The search brackets the radius between two sections and rounds the interpolated index to the
    // nearer one.
    const int n = element.nsections;
    // The 1 is no valid index here; the callers below avoid the case because evaluation::element
    // gives null for an element without sections.
    if (n < 1) return 1;
    auto c = [&](int k) { return element.sec(k).point.radius; };
    // Catches a radius at or beyond the last section, so the search below ends with radius below
    // c(n).
    if (c(n) <= radius) return n;
    int k = 1;
    while (k < n && radius > c(k)) ++k;
    // A radius at or before the first section has no lower neighbour, and c(0) does not exist.
    if (k == 1) return 1;
    // Here c(k-1) < radius <= c(k), so the interval is never zero, even where sections share a
    // radius. With sections at 0, 10 and 20, radius 14 stops at k = 3 and gives 2.4, hence section
    // 2; radius 17 gives 2.7, hence section 3.
    const double t = aeroload_tools::intpol_r8(radius, c(k - 1), c(k), k - 1.0, static_cast<double>(k));
    return input_tools::nint(t);
}

// ---- Values --------------------------------------------------------------------------------

namespace {

// Working storage of the evaluation.
vec3 vec3w, vec3a, pos, wsp, wac;
// Direction code of the channel in hand, such as Fx or Mz. It is shared by element_load and totals
// and rewritten for each channel.
std::string adof;

// State of one walk through the sensors. i is the sensor in hand, and each handler must leave it
// on the first sensor after its own channels, or the next keyword would be read from the wrong
// place. status only views the caller's text, and obj may be null.
struct evaluation {
    std::string_view status;
    output_type& object;
    hydro_object_type* obj;
    int i = 1;

    sensor_type& sensor(int k) { return object.sensor(k); }
    // Hands channel i over unless excluded, and moves on.
    void emit() {
        // An excluded channel still advances i, which keeps the remaining channels on their own
        // directions.
        if (!object.sensor(i).excluded) genout_tools::put_output(i, object.sensor(i).ov, status, object);
        ++i;
    }
    // The element of a sensor's first number, null when there is none with sections.
    hydro_element_type* element(double param) {
        // The number was read as a real and is truncated, so 2.0 gives element 2. Anything outside
        // 1..nelm counts as no element.
        const int e = input_tools::trunc_int(param);
        if (obj == nullptr || e < 1 || e > obj->nelm) return nullptr;
        hydro_element_type& el = obj->elm(e);
        return el.nsections >= 1 ? &el : nullptr;
    }

    // n has to be the channel count of the keyword, so that i ends where the regular path would
    // leave it.
    void no_data_channels(int n, const char* text) {
        for (int j = 0; j < n; ++j) {
            output_value_type& ov = sensor(i).ov;
            ov.value = 0.0;
            set_if_blank(ov.desc, text);
            set_if_blank(ov.name, text);
            set_if_blank(ov.unit, "-");
            emit();
        }
    }

    // Reads the three numbers from the first channel, takes the load vector of the nearest section
    // and hands over its x, y and z components. An element that does not exist gives three zero
    // channels.
    void element_load(const load_keyword& kw) {
        const sensor_type& first = sensor(i);
        const double r = first.params(2);
        const int c = input_tools::trunc_int(first.params(3));
        hydro_element_type* el = element(first.params(1));
        if (el == nullptr) {
            no_data_channels(3, " Empty");
            return;
        }
        const hydro_section_type& s = el->sec(getnearestsecnumber_hy(*el, r));
        const vec3 v = kw.vector(s);
        // From N to kN, matching the units of the table: 2500 N/m becomes 2.5 kN/m.
        for (int k = 1; k <= 3; ++k) vec3w(k) = v(k) / 1000.0;
        const std::string name = trimmed(el->mbdy_name);
        static const char* const codes[] = {"Fx", "Fy", "Fz"};
        for (int j = 1; j <= 3; ++j) {
            sensor_type& ch = sensor(i);
            output_value_type& ov = ch.ov;
            adof = codes[j - 1];
            const std::string label = trimmed(ch.label);
            // Code 1 asks for global axes and code 2 for section axes. Any other code logs the
            // message of the keyword for each channel and leaves the value untouched, but the
            // channel is still emitted so that i moves on.
            if (c == 1 || c == 2) {
                if (c == 1) {
                    // tsg turns section axes into global axes. The result goes to vec3a because
                    // vec3w must stay in section axes for the next two channels.
                    vec3a = utils::matmul(s.point.tsg, vec3w);
                    ov.value = vec3a(j);
                } else {
                    ov.value = vec3w(j);
                }
                const char* where = c == 1 ? ", gl.coo, at radius " : ", l.sec coo, at radius ";
                set_if_blank(ov.desc, desc_text(std::string(kw.prefix) + name + " " + adof + where + num(r) + " " + label));
                set_if_blank(ov.name, input_tools::cut(std::string(c == 1 ? kw.name_global : kw.name_section) + adof, 30));
            } else {
                input_tools::log_text(kw.message);
            }
            set_if_blank(ov.unit, kw.unit);
            emit();
        }
    }

    void water_surface() {
        output_value_type& ov = sensor(i).ov;
        if (obj != nullptr) {
            const sensor_type& ch = sensor(i);
            // The surface depends on the horizontal place given by the user; the vertical
            // coordinate is simply set to zero.
            pos = vec3{ch.params(1), ch.params(2), 0.0};
            ov.value = hydroload_water::get_water_surface(pos, obj->water);
            set_if_blank(ov.desc, desc_text("Water surface gl. coo, at gl. coo, x,y=" + num(pos(1)) + "," + num(pos(2)) +
                                            " " + trimmed(ch.label)));
            set_if_blank(ov.name, "Water surf.");
            set_if_blank(ov.unit, "m");
        } else {
            // Replaces the whole record, texts included, unlike no_data_channels, which keeps
            // texts already set.
            ov = ov_empty;
        }
        emit();
    }

    // One water query at the given global point serves all six channels.
    void water_vel_acc() {
        if (obj == nullptr) {
            no_data_channels(6, "Empty");
            return;
        }
        const sensor_type& first = sensor(i);
        pos = vec3{first.params(1), first.params(2), first.params(3)};
        // Filled by the query but not output here; the pressure sensor reads the value stored on a
        // section instead.
        double pdyn = 0.0;
        hydroload_water::get_water_vel_acc(pos, obj->water, wsp, wac, pdyn);
        const std::string coords = num(pos(1)) + "," + num(pos(2)) + "," + num(pos(3));
        static const char* const dirs[] = {"x", "y", "z"};
        // The channel order is velocity x, y, z and then acceleration x, y, z; the fourth channel
        // is therefore the x acceleration.
        for (int kind = 0; kind < 2; ++kind)
            for (int k = 1; k <= 3; ++k) {
                sensor_type& ch = sensor(i);
                output_value_type& ov = ch.ov;
                const std::string d = dirs[k - 1];
                ov.value = kind == 0 ? wsp(k) : wac(k);
                set_if_blank(ov.desc, desc_text(std::string(kind == 0 ? "Water vel., " : "Water acc., ") + d +
                                                "-dir, at gl. coo, x,y,z=" + coords + " " + trimmed(ch.label)));
                set_if_blank(ov.name, std::string(kind == 0 ? "W_vel_" : "W_acc_") + d);
                set_if_blank(ov.unit, kind == 0 ? "m/s" : "m/s^2");
                emit();
            }
    }

    void water_pressure() {
        sensor_type& ch = sensor(i);
        output_value_type& ov = ch.ov;
        hydro_element_type* el = element(ch.params(1));
        if (el != nullptr) {
            const double r = ch.params(2);
            const hydro_section_type& s = el->sec(getnearestsecnumber_hy(*el, r));
            // The pressure is the one held by the section record, not evaluated anew. It goes from
            // Pa to MPa, so 250000 Pa gives 0.25.
            ov.value = s.wpres / 1.0e6;
            set_if_blank(ov.name, "Dynamic wave pressure,");
            set_if_blank(ov.unit, "MPa");
            set_if_blank(ov.desc, desc_text("Dynamic wave pressure hyrdo element " + trimmed(el->mbdy_name) +
                                            ", at radius " + num(r) + " " + trimmed(ch.label)));
        } else {
            ov = ov_empty;
        }
        emit();
    }

    // Entry k of the totals of link l; 0 where the link holds none.
    static double total(int l, int k) {
        // Links are indexed by element number. Checking the size first allows totals to be asked
        // for before the links or their totals exist.
        if (l > gen_mbdy_link::hydrolinks.size(1)) return 0.0;
        const genlink_type& link = gen_mbdy_link::hydrolinks(l);
        return link.totfrc.allocated() ? link.totfrc(k) : 0.0;
    }

    // Sums the link totals of all elements or takes those of one, in global axes. Entries 1 to 3
    // are the force, 4 to 6 the moment.
    void totals(bool moment) {
        const std::string w3 = trimmed(sensor(i).words(3));
        const bool all = w3 == "all";
        int n = 0;
        bool valid = obj != nullptr;
        // The parse comes first because it sets n, and the object is known to exist by then, so
        // nelm can be read.
        if (valid && !all) valid = input_tools::read_int_word(w3, n) == 0 && n >= 1 && n <= obj->nelm;
        if (!valid) {
            // The first channel's record under all three numbers.
            output_value_type& ov = sensor(i).ov;
            ov = output_value_type{" Empty", " Empty", "-", 0.0};
            const int first = i;
            for (int j = 0; j < 3; ++j) {
                // The exclusion is tested on each channel itself, while the record handed over is
                // that of the first.
                if (!sensor(i).excluded) genout_tools::put_output(i, sensor(first).ov, status, object);
                ++i;
            }
            return;
        }
        vec3w = 0.0;
        if (all) {
            for (int l = 1; l <= obj->nelm; ++l) {
                const vec3 f{total(l, 1), total(l, 2), total(l, 3)};
                if (!moment) {
                    for (int k = 1; k <= 3; ++k) vec3w(k) += f(k);
                } else {
                    vec3 r{};
                    // A link without bodies keeps a zero arm, so its moment enters the sum without
                    // transfer.
                    if (l <= gen_mbdy_link::hydrolinks.size(1) && gen_mbdy_link::hydrolinks(l).body.n >= 1) {
                        const body_type& b = gen_mbdy_link::hydrolinks(l).body(1);
                        r = vec3{b.r(1), b.r(2), b.r(3)};
                    }
                    // Moves the moment from the origin of the link's first body to the global
                    // origin by adding r x F. With r = (0, 0, -10) m and F = (1000, 0, 0) N this
                    // adds (0, -10000, 0) N m, output as -10 kNm about y.
                    const vec3 c = utils::crossprod(r, f);
                    // The brackets fix the order of the additions, on which the last digits of the
                    // sum depend.
                    for (int k = 1; k <= 3; ++k) vec3w(k) = (vec3w(k) + total(l, 3 + k)) + c(k);
                }
            }
        } else {
            // A single element's moment is not transferred and stays about its body origin. For k
            // = 2 the force is entry 2 and the moment entry 5.
            for (int k = 1; k <= 3; ++k) vec3w(k) = total(n, moment ? 3 + k : k);
        }
        for (int k = 1; k <= 3; ++k) vec3w(k) /= 1000.0;
        // n is still 0 for "all", so no element may be looked up then.
        const std::string name = all ? "" : trimmed(obj->elm(n).mbdy_name);
        static const char* const fcodes[] = {"Fx", "Fy", "Fz"};
        static const char* const mcodes[] = {"Mx", "My", "Mz"};
        for (int k = 1; k <= 3; ++k) {
            sensor_type& ch = sensor(i);
            output_value_type& ov = ch.ov;
            adof = moment ? mcodes[k - 1] : fcodes[k - 1];
            ov.value = vec3w(k);
            // The description alone decides: while it is blank, name and unit are written too,
            // even over texts already there.
            if (blank(ov.desc)) {
                const std::string label = trimmed(ch.label);
                std::string d;
                if (!moment)
                    d = all ? "Total hydro force " + adof : "Total hydro force on body " + name + " " + adof;
                else
                    d = all ? "Total hydro moment about global origin, " + adof
                            : "Hydro moment about body origin, body " + name + " " + adof;
                ov.desc = desc_text(d + ", gl.coo. " + label);
                ov.name = input_tools::cut(std::string(!moment ? "Hydro totfrc gl.coo.,"
                                                               : all ? "Hydro total moment, gl.coo.,"
                                                                     : "Hydro body moment, gl.coo.,") +
                                               adof,
                                           30);
                ov.unit = moment ? "kNm" : "kN";
            }
            emit();
        }
    }
};

}  // namespace

// Evaluates every hydro sensor in list order and passes the action on unchanged with each value
// handed over.
void hydro_calc_output(std::string_view action, output_type& object) {
    evaluation ev{action, object, hydroload_typesnvars::hydro_object.get()};
    if (object.nsensor < 1) return;
    // No increment here: the handlers advance i themselves by 1, 3 or 6 channels.
    while (ev.i <= object.nsensor) {
        const sensor_type& s = object.sensor(ev.i);
        // Sensors of other groups share the list and are stepped over one at a time.
        if (trimmed(s.words(1)) != "hydro") {
            ++ev.i;
            continue;
        }
        const std::string keyword = trimmed(s.words(2));
        if (const load_keyword* kw = find_load_keyword(keyword)) {
            ev.element_load(*kw);
        } else if (keyword == "water_surface") {
            ev.water_surface();
        } else if (keyword == "water_vel_acc") {
            ev.water_vel_acc();
        } else if (keyword == "water_pressure") {
            ev.water_pressure();
        } else if (keyword == "totfrc") {
            ev.totals(false);
        } else if (keyword == "totmom") {
            ev.totals(true);
        } else {
            // Not a keyword of the group: passed over like a channel of another group.
            ++ev.i;
        }
    }
}

}  // namespace hydroload_output
