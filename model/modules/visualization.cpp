/*
 * Buffers the motion of bodies, blades and external systems in memory during a run and writes it
 * to an HDF5 file for animation. init_visualization sizes the buffers and creates the file,
 * structure_visualization adds the group tree with the initial geometry and stores the first row,
 * structure_visualization_write fills one row per call, and structure_visualization_save writes
 * the buffers out and frees them. Saving and eigenmode_visualization open groups by name, so the
 * tree must exist before they run. The shared counters rows, row and saved tie the steps together:
 * a step is stored while row is below rows and nothing has been saved. The file is opened and
 * closed within each stage, not held open between time steps.
 */
#include "model/modules/visualization.h"

#include <cmath>
#include <limits>
#include <string>

#include "ffmt.h"
#include "logging.h"
#include "model/aeroload/aeroload_typesnvars.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools2.h"
#include "model/genout/genout_typesnvars.h"
#include "model/genout/gtsdf/hl_hdf5.h"
#include "model/hydroload/hydroload_typesnvars.h"
#include "model/modules/body.h"
#include "model/modules/esys.h"
#include "model/modules/utils.h"
#include "model/topologi/topologi_timoschenko_types.h"
#include "model/topologi/topologi_typesnvars.h"
#include "model/topologi/topologi_visualization_profile.h"
#include "string_utils.h"

namespace visualization {

// Capacity of the time buffers in rows, set by init_visualization. Every body and blade buffer is
// allocated with this many rows, so a row index up to rows fits them all.
int rows = 0;
// Last row filled, counted from 1; 0 means that nothing is stored yet. It is shared by bodies,
// blades and external systems, which keeps their rows on the same time step.
int row = 0;
// Set by the first save, after which the body and blade buffers are gone; later steps are refused
// and later saves return at once.
bool saved = false;

namespace {

// Keeps the message about full or saved buffers to one per run, since the write routine may reach
// that state at many successive steps.
bool overflow_warned = false;

// The file name from the run state without its trailing blanks. global.visualization is
// dereferenced unchecked, so it must be set before any stage runs.
std::string file_name() {
    return std::string(stringutils::trim_trailing_blanks(global_vars::global.visualization->filename));
}

// Opens the visualisation file; a file that cannot be opened is named in one
// warning and every later operation on it fails quietly.
hid_t open_file() {
    const std::string name = file_name();
    const hid_t f = hl_hdf5::h5_open_file(name);
    if (f < 0) logging::log_warning_c("Visualisation file could not be opened: " + name);
    return f;
}

// Copies a 3x3 farray entry by entry into a mat33, the type that product and transposed take; used
// for a body's amat.
mat33 to_mat33(const farray<double, 2>& a) {
    mat33 m;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) m(i, j) = a(i, j);
    return m;
}

// Matrix product a*b. With rotation matrices b acts first, so the order of the arguments matters
// to the callers.
mat33 product(const mat33& a, const mat33& b) {
    mat33 c;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) {
            double s = 0.0;
            for (int k = 1; k <= 3; ++k) s += a(i, k) * b(k, j);
            c(i, j) = s;
        }
    return c;
}

// For a rotation matrix the transpose is the inverse, which is how the callers use it to take a
// base rotation out of another.
mat33 transposed(const mat33& a) {
    mat33 t;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) t(i, j) = a(j, i);
    return t;
}

// Euler parameters with the scalar first. amat2euler picks the sign by branch and does not
// normalise, so the same rotation may be stored as e in one row and as -e in the next; both
// describe one orientation.
utils::vec4 euler_of(const mat33& a) {
    utils::vec4 e;
    utils::amat2euler(a, e);
    return e;
}

// Allocates r rows by c columns and clears them, so rows that no step reaches are saved as zeros.
// A negative c becomes 0: a blade with no sections asks for 3*(0-1) = -3 columns and gets an empty
// buffer.
void zero_buffer(farray<float, 2>& b, int r, int c) {
    b.allocate(r, std::max(c, 0));
    for (int j = 1; j <= b.size(2); ++j)
        for (int i = 1; i <= r; ++i) b(i, j) = 0.0f;
}

// Number of bodies of the main body that body b heads (its list of body numbers).
int main_body_count(const body_type& b) { return b.body_nr_vec != nullptr ? b.body_nr_vec->size(1) : 0; }

// Name of the main body that body b heads: its bodies carry the main body's
// name with "_" and their number when there are two or more.
std::string main_body_name(const body_type& b) {
    std::string name(stringutils::trim_trailing_blanks(b.name));
    if (main_body_count(b) >= 2) name = name.substr(0, name.size() >= 2 ? name.size() - 2 : 0);
    return name;
}

// Used as the same filter when groups are created, filled and saved. The choices must agree, or
// saving would look for a group that was never created.
bool esys_visualised(const esys_type& s) { return s.nvis != 0 && s.proc_visual != nullptr; }

// Radii of gyration of an element's section about its second and first
// principal bending axes.
void radii_of_gyration(const element_section_type& sec, double& g2, double& g3) {
    if (sec.fpm_flag == 1.0) {
        // Angle to the principal bending axes. Equal diagonal terms with no coupling would give
        // 0/0, hence the explicit zero; equal terms with coupling give an infinite quotient, which
        // atan turns into a quarter turn, so theta is 45 degrees either way.
        const double theta =
            (sec.k44 == sec.k55 && sec.k45 == 0.0) ? 0.0 : 0.5 * std::atan(2.0 * sec.k45 / (sec.k44 - sec.k55));
        const double c = std::cos(theta), s1 = std::sin(theta), s2 = std::sin(2.0 * theta);
        // Bending stiffnesses about the rotated axes; their sum stays k44 + k55. With k44 = 4, k55
        // = 2 and k45 = 1, theta is 22.5 degrees, p = 4.414 and q = 1.586, which again add up to
        // 6.
        const double p = c * c * sec.k44 + s2 * sec.k45 + s1 * s1 * sec.k55;
        const double q = s1 * s1 * sec.k44 - s2 * sec.k45 + c * c * sec.k55;
        // Dividing by k33 and taking the root gives a length. p, which starts from k44, goes to g3
        // and q to g2, matching the branch below where ix goes to g3 and iy to g2.
        g2 = std::sqrt(q / sec.k33);
        g3 = std::sqrt(p / sec.k33);
    } else {
        g2 = std::sqrt(sec.iy / sec.area);
        g3 = std::sqrt(sec.ix / sec.area);
    }
}

// The outline of a main body, kept on its first body f; length l.
void main_body_outline(const topologi_typesnvars::main_body_input_type& mb, body_type& f, double l,
                       farray<rotor_link_type, 1>& rotorslink) {
    // Three sources are tried in order: a profile given in the input, the aerodynamic sections of
    // a blade linked to this body, and the structural table taken as a cylinder. If none applies,
    // the profile type is left as it was and structure_groups writes no profile when that is
    // blank.
    if (mb.visualization_profile_input) {
        const auto& vp = *mb.visualization_profile_input;
        f.visualization_profile_type = vp.type;
        f.visualization_profile_param.allocate(vp.nsec, vp.nparam);
        // Stretches the stations so that the last one lands on the body length. Stations 0, 0.5
        // and 1 with l = 60 become 0, 30 and 60; the other parameters are copied unscaled. The
        // last station must not be zero.
        const double scale = l / vp.sec(vp.nsec).param(1);
        for (int i = 1; i <= vp.nsec; ++i) {
            f.visualization_profile_param(i, 1) = vp.sec(i).param(1) * scale;
            for (int c = 2; c <= vp.nparam; ++c) f.visualization_profile_param(i, c) = vp.sec(i).param(c);
        }
        return;
    }
    const rotor_list_type* rl = aeroload_typesnvars::rotors_gl;
    if (rl != nullptr) {
        // Both the rotor data and the link array bound the loops, because either may hold fewer
        // rotors or blades than the other.
        for (int u = 1; u <= rl->nrotor && u <= rotorslink.size(1); ++u) {
            const rotor_type& rot = rl->rotor(u);
            for (int j = 1; j <= rot.nblades && j <= rotorslink(u).bladelinks.size(1); ++j) {
                const genlink_type& link = rotorslink(u).bladelinks(j);
                // A blade belongs to this main body when its first section is linked to a body
                // with the name of f. Links without sections or without a body are passed over
                // before the name is read.
                if (link.nsecs < 1 || link.asec(1).body == nullptr || link.asec(1).body->name != f.name) continue;
                const rotor_blade_type& bl = rot.blade(j);
                f.visualization_profile_type = "blade";
                f.visualization_profile_param.allocate(bl.nsec, 3);
                for (int q = 1; q <= bl.nsec; ++q) {
                    const aero_section_type& s = bl.sec(q);
                    f.visualization_profile_param(q, 1) = s.radius;
                    f.visualization_profile_param(q, 2) = s.profdata ? s.profdata->chord : 0.0;
                    // Thickness is held in percent and stored as a fraction of the chord: 24
                    // becomes 0.24. A section without profile data gets zero chord and thickness.
                    f.visualization_profile_param(q, 3) = s.profdata ? s.profdata->thickness / 100.0 : 0.0;
                }
                // The first blade found keeps the outline.
                return;
            }
        }
    }
    if (mb.timoschenko_input && mb.timoschenko_input->nrow >= 1 && mb.timoschenko_input->row(1).m > 1.0) {
        const auto& ti = *mb.timoschenko_input;
        const double pi = global_vars::global.pi;
        f.visualization_profile_type = "cylinder";
        f.visualization_profile_param.allocate(ti.nrow, 2);
        for (int i = 1; i <= ti.nrow; ++i) {
            const timoschenko_row_type& r = ti.row(i);
            f.visualization_profile_param(i, 1) = l * r.z;
            // Outer diameter of a round tube with the row's area and second moments of area: each
            // root is the outer radius seen about one axis, and the two are added. For outer
            // radius 2 and inner radius 1, area = 3*pi and ix = iy = 15*pi/4, so each root is
            // sqrt(2.5 + 1.5) = 2 and the diameter is 4.
            f.visualization_profile_param(i, 2) = std::sqrt(2.0 * r.ix / r.area + r.area / (2.0 * pi)) +
                                                  std::sqrt(2.0 * r.iy / r.area + r.area / (2.0 * pi));
        }
    }
}

// An empty value writes no attribute at all, so a reader finds it missing instead of blank.
void write_str(hid_t loc, std::string_view name, std::string_view value) {
    if (!value.empty()) hl_hdf5::h5_write_str_att(loc, name, value);
}

// Copies n values from a zero-based pointer into a 1-based array, the form the one-dimensional
// dataset writer takes. p must point to at least n values.
farray<double, 1> vector_of(const double* p, int n) {
    farray<double, 1> v;
    v.allocate(n);
    for (int i = 1; i <= n; ++i) v(i) = p[i - 1];
    return v;
}

// Rows mode by mode, the 40 frames of a value after one another.
farray<double, 2> frames_by_row(const farray<double, 3>& a) {
    const int m = a.size(1), f = a.size(2), v = a.size(3);
    farray<double, 2> tmp;
    tmp.allocate(m, f * v);
    // The frame index runs fastest within a value. With 40 frames, frame 3 of value 2 goes to
    // column 3 + 40*(2 - 1) = 43, and a mode takes one row.
    for (int k = 1; k <= v; ++k)
        for (int j = 1; j <= f; ++j)
            for (int i = 1; i <= m; ++i) tmp(i, j + f * (k - 1)) = a(i, j, k);
    return tmp;
}

void structure_groups(hid_t file, structur_type& st) {
    const hid_t sgrp = hl_hdf5::h5_create_group(file, "structure");
    // The index is moved by the inner loop too. If body 1 heads bodies 1 to 3, the inner loop
    // leaves i at 3 and the next pass starts at body 4, the head of the next main body. This
    // relies on the bodies of a main body being numbered in succession; a body that heads nothing
    // advances i by one.
    for (int i = 0; i < st.nbody;) {
        i += 1;
        body_type& first = st.body(i);
        const int n = main_body_count(first);
        const hid_t mgrp = hl_hdf5::h5_create_group(sgrp, main_body_name(first));
        hl_hdf5::h5_write_int_att(mgrp, "nbodies", n);
        for (int j = 1; j <= n; ++j) {
            i = (*first.body_nr_vec)(j);
            body_type& b = st.body(i);
            const hid_t bgrp = hl_hdf5::h5_create_group(mgrp, b.name);
            hl_hdf5::h5_write_int_att(bgrp, "id", i);
            hl_hdf5::h5_write_double_1d_ds(bgrp, "initial_body_position", vector_of(b.r.data(), 3));
            hl_hdf5::h5_write_double_1d_ds(bgrp, "initial_body_orientation", vector_of(b.euler.data(), 4));
            hl_hdf5::h5_write_double_ds(bgrp, "beam_param", b.visualization_beam_param);
            // The beam parameters are filled once in init_visualization and are needed no more
            // after this write, so a second call without a new set-up would have nothing to store
            // here.
            b.visualization_beam_param.deallocate();
            const int m = b.nelem;
            farray<double, 2> pos, ori;
            pos.allocate(m + 1, 3);
            ori.allocate(m + 1, 4);
            for (int e = 1; e <= m + 1; ++e) {
                // There is one node more than there are elements. Nodes 1 to m are the starts of
                // their elements; node m+1 is the end of the last one, r1 + r12, and repeats that
                // element's orientation.
                const element_geometry_type& g = b.elem(std::min(e, m)).geometry;
                const utils::vec4 q = euler_of(g.local_vec);
                for (int c = 1; c <= 3; ++c) pos(e, c) = e <= m ? g.r1(c) : g.r1(c) + g.r12(c);
                for (int c = 1; c <= 4; ++c) ori(e, c) = q(c);
            }
            hl_hdf5::h5_write_double_ds(bgrp, "initial_node_positions", pos);
            hl_hdf5::h5_write_double_ds(bgrp, "initial_node_orientations", ori);
            hl_hdf5::h5_close_group(bgrp);
        }
        if (!stringutils::trim_trailing_blanks(first.visualization_profile_type).empty()) {
            write_str(mgrp, "profile_type", stringutils::trim_trailing_blanks(first.visualization_profile_type));
            hl_hdf5::h5_write_double_ds(mgrp, "profile_param", first.visualization_profile_param);
        }
        hl_hdf5::h5_close_group(mgrp);
    }
    hl_hdf5::h5_close_group(sgrp);
}

// Creates a group per rotor and blade with the undeformed section layout. The aerodynamic group is
// made even without rotors, but then stays empty.
void blade_groups(hid_t file, const structur_type& st, farray<rotor_link_type, 1>& rotorslink) {
    const hid_t agrp = hl_hdf5::h5_create_group(file, "aerodynamic");
    rotor_list_type* rl = aeroload_typesnvars::rotors_gl;
    if (rl != nullptr) {
        for (int r = 1; r <= rl->nrotor; ++r) {
            rotor_type& rot = rl->rotor(r);
            const hid_t rgrp =
                hl_hdf5::h5_create_group(agrp, "rotor" + std::string(stringutils::trim_trailing_blanks(rot.name)));
            for (int b = 1; b <= rot.nblades; ++b) {
                rotor_blade_type& bl = rot.blade(b);
                const body_type& first = rotorslink(r).bladelinks(b).body(1);
                // The blade's main body: its first body heads it.
                std::string name(stringutils::trim_trailing_blanks(first.name));
                if (first.body_nr_vec != nullptr && first.body_nr_vec->size(1) >= 2)
                    name = name.substr(0, name.size() >= 2 ? name.size() - 2 : 0);
                // The name is kept on the blade because structure_visualization_save opens the
                // blade's group by it.
                bl.name = name;
                const hid_t bgrp = hl_hdf5::h5_create_group(rgrp, name);
                const aero_section_type& s1 = bl.sec(1);
                farray<double, 1> root;
                root.allocate(3);
                for (int i = 1; i <= 3; ++i) {
                    // Finds the origin of the blade frame from the first section: its global
                    // position less its position in the blade frame turned by tsg. The write
                    // routine repeats this at each step, so the initial and the moving root are
                    // defined alike.
                    double as = 0.0;
                    for (int k = 1; k <= 3; ++k) as += s1.tsg(i, k) * s1.pos_b(k);
                    root(i) = s1.pos_g(i) - as;
                }
                const utils::vec4 q = euler_of(s1.tsg);
                hl_hdf5::h5_write_double_1d_ds(bgrp, "initial_blade_position", root);
                hl_hdf5::h5_write_double_1d_ds(bgrp, "initial_blade_orientation", vector_of(q.data(), 4));
                farray<double, 2> pos, ori, prof;
                pos.allocate(bl.nsec, 3);
                ori.allocate(bl.nsec, 4);
                prof.allocate(bl.nsec, 3);
                for (int k = 1; k <= bl.nsec; ++k) {
                    // Section positions and orientations are given relative to the blade frame, so
                    // the viewer has to add the root position and orientation written above.
                    const aero_section_type& s = bl.sec(k);
                    const utils::vec4 e = euler_of(s.tsb);
                    for (int c = 1; c <= 3; ++c) pos(k, c) = s.pos_b(c);
                    for (int c = 1; c <= 4; ++c) ori(k, c) = e(c);
                    prof(k, 1) = s.radius;
                    prof(k, 2) = s.profdata ? s.profdata->chord : 0.0;
                    prof(k, 3) = s.profdata ? s.profdata->thickness / 100.0 : 0.0;
                }
                hl_hdf5::h5_write_double_ds(bgrp, "initial_section_positions", pos);
                hl_hdf5::h5_write_double_ds(bgrp, "initial_section_orientations", ori);
                hl_hdf5::h5_write_str_att(bgrp, "profile_type", "blade");
                hl_hdf5::h5_write_double_ds(bgrp, "profile_param", prof);
                hl_hdf5::h5_close_group(bgrp);
            }
            hl_hdf5::h5_close_group(rgrp);
        }
    }
    (void)st;
    hl_hdf5::h5_close_group(agrp);
}

// Creates a group per visualised external system and asks its procedure for start data. Without
// external systems in the animation no extsys group exists, and the save and eigenmode stages test
// the same flag before opening it.
void esys_groups(hid_t file) {
    if (!global_vars::global.esys_in_animation) return;
    const hid_t egrp = hl_hdf5::h5_create_group(file, "extsys");
    for (int k = 1; k <= esys::nesys; ++k) {
        esys_type& s = esys::esyss(k);
        if (!esys_visualised(s)) continue;
        const hid_t g = hl_hdf5::h5_create_group(egrp, s.name);
        write_str(g, "dll_name", stringutils::trim_trailing_blanks(s.filename));
        write_str(g, "proc_name_visual", stringutils::trim_trailing_blanks(s.proc_name_visual));
        write_str(g, "proc_name_viseig", stringutils::trim_trailing_blanks(s.proc_name_viseig));
        farray<double, 1> header;
        header.allocate(std::max(0, s.nvis_init));
        // Cleared first, so entries the external procedure leaves untouched are written as zeros.
        for (int i = 1; i <= header.size(1); ++i) header(i) = 0.0;
        // The mode selects what the procedure fills in: 2 asks for the header, of nvis_init
        // values, and 1 for the current state, the same request made at each time step. It is
        // passed by address, as the external interface takes it.
        std::int32_t mode = 2;
        s.proc_visual(&s.data_slot, &mode, header.data());
        hl_hdf5::h5_write_double_1d_ds(g, "header", header);
        mode = 1;
        s.proc_visual(&s.data_slot, &mode, s.wrkvis.data());
        hl_hdf5::h5_write_double_1d_ds(g, "initial_data", s.wrkvis);
        hl_hdf5::h5_close_group(g);
    }
    hl_hdf5::h5_close_group(egrp);
}

}  // namespace

// ---- Set-up ---------------------------------------------------------------------------------

void init_visualization(structur_type& st, farray<rotor_link_type, 1>& rotorslink) {
    const auto& g = global_vars::global;
    const auto& v = *g.visualization;
    // Steps between the start of the window and the earlier of its end and the end of the run.
    // With a step of 0.02, a run to 10 and a window from 0 to 100, n = 500 and 501 rows hold both
    // ends; a window starting at 2 gives n = 400 and 402 rows, one to spare.
    const int n = input_tools::nint((std::min(g.time_stop, v.end_time) - v.start_time) / g.deltat);
    const long long count = static_cast<long long>(n) + (v.start_time > 0.0 ? 2 : 1);
    // Counted in long long so that the added rows cannot overflow int, then clamped. A window that
    // opens well after the run has stopped gives a negative count and so no rows.
    rows = count < 0 ? 0 : static_cast<int>(std::min<long long>(count, std::numeric_limits<int>::max()));
    row = 0;
    saved = false;
    overflow_warned = false;

    if (topologi_typesnvars::structure_input) {
        auto& si = *topologi_typesnvars::structure_input;
        for (int k = 1; k <= si.nmain_body; ++k) {
            auto& mb = si.main_body(k);
            if (mb.nbody_nr_vec < 1) continue;
            double l = 0.0;
            for (int jb = 1; jb <= mb.nbody_nr_vec; ++jb) {
                body_type& b = st.body(mb.body_nr_vec(jb));
                const int ne = b.nelem;
                visualization_body_type& vd = b.visualization_data;
                zero_buffer(vd.body_positions, rows, 3);
                zero_buffer(vd.body_orientations, rows, 4);
                // The buffer holds three displacements per element but four orientation parameters
                // per node, and a body has ne + 1 nodes.
                zero_buffer(vd.node_displacements, rows, 3 * ne);
                zero_buffer(vd.node_orientations, rows, 4 * (ne + 1));
                b.visualization_beam_param.allocate(ne, 3);
                double s = 0.0;
                for (int i = 1; i <= ne; ++i) {
                    double g2 = 0.0, g3 = 0.0;
                    radii_of_gyration(b.elem(i).section, g2, g3);
                    // Distance from the start of this body to the start of the element, taken
                    // before the element's length is added. s begins at zero in each body, while l
                    // gathers the length of the whole main body for the outline.
                    b.visualization_beam_param(i, 1) = s;
                    b.visualization_beam_param(i, 2) = g2;
                    b.visualization_beam_param(i, 3) = g3;
                    s += b.elem(i).geometry.l;
                }
                l += s;
            }
            body_type& first = st.body(mb.body_nr_vec(1));
            main_body_outline(mb, first, l, rotorslink);
            // Marks the first body as the head of its main body; main_body_count and the group
            // loops depend on it. It points into the structure input and owns nothing, so that
            // input must stay in place until the last visualisation stage is done.
            first.body_nr_vec = &mb.body_nr_vec;
        }
    }

    if (rotor_list_type* rl = aeroload_typesnvars::rotors_gl) {
        for (int r = 1; r <= rl->nrotor; ++r)
            for (int b = 1; b <= rl->rotor(r).nblades; ++b) {
                rotor_blade_type& bl = rl->rotor(r).blade(b);
                zero_buffer(bl.visualization_data.body_positions, rows, 3);
                zero_buffer(bl.visualization_data.body_orientations, rows, 4);
                // The first section has no displacement columns, since its displacement from the
                // root is zero by construction; its orientation does have columns.
                zero_buffer(bl.visualization_data.node_displacements, rows, 3 * (bl.nsec - 1));
                zero_buffer(bl.visualization_data.node_orientations, rows, 4 * bl.nsec);
            }
    }

    const std::string name = file_name();
    // The folders must exist before the file can be created in them.
    genout_tools2::create_dirs_of_model_path(name);
    const hid_t file = hl_hdf5::h5_create_file(name);
    if (file < 0) {
        logging::log_warning_c("Visualisation file could not be created: " + name);
    } else {
        // The version text of the run, 64 characters; NULs before it is set.
        std::string version(64, '\0');
        if (!g.version.empty()) {
            version = input_tools::cut(g.version, 64);
            version.resize(64, ' ');
        }
        hl_hdf5::h5_write_str_att(file, "version", version);
        hl_hdf5::h5_close_file(file);
    }

    for (int i = 1; i <= esys::nesys; ++i) {
        esys_type& s = esys::esyss(i);
        if (!esys_visualised(s)) continue;
        // One row per time step and one column per value of the system, kept in double precision
        // unlike the body and blade buffers.
        s.wrkvisarr.allocate(rows, std::max(s.nvis, 0));
        for (int c = 1; c <= s.wrkvisarr.size(2); ++c)
            for (int r = 1; r <= rows; ++r) s.wrkvisarr(r, c) = 0.0;
    }
}

// ---- Header and initial data ----------------------------------------------------------------

void structure_visualization(structur_type& st, farray<rotor_link_type, 1>& rotorslink) {
    const auto& g = global_vars::global;
    const auto& v = *g.visualization;
    const hid_t file = open_file();
    if (file >= 0) {
        hl_hdf5::h5_write_double_att(file, "time_start", genout_typesnvars::gloutputs.count > 0 ? v.start_time : 0.0);
        hl_hdf5::h5_write_double_att(file, "time_step", g.deltat);
        hl_hdf5::h5_write_double_att(file, "time_stop", v.end_time);
        if (const auto& h = hydroload_typesnvars::hydro_object) {
            std::string ground = "water(mean_water_level=" + ffmt::f(h->water.mwl, 25, 16) +
                                 ", mud_level=" + ffmt::f(h->water.mudlevel, 25, 16) + ")";
            ground = input_tools::cut(ground, 256);
            ground.resize(256, ' ');
            hl_hdf5::h5_write_str_att(file, "ground", ground);
        } else {
            hl_hdf5::h5_write_str_att(file, "ground", "earth");
        }
        structure_groups(file, st);
        blade_groups(file, st, rotorslink);
        esys_groups(file);
        hl_hdf5::h5_close_file(file);
    }
    // Stores the state at the start as the first row when the time lies in the window. It runs
    // even if the file could not be opened, since the buffers do not depend on it.
    structure_visualization_write(st);
}

// ---- Time buffers ---------------------------------------------------------------------------

void structure_visualization_write(structur_type& st) {
    const auto& g = global_vars::global;
    const auto& v = *g.visualization;
    const double t = g.time;
    // Both ends of the window count. Steps outside it use no row, so row 1 is the first step
    // inside the window, not the first of the run.
    if (!(v.start_time <= t && t <= v.end_time)) return;
    if (saved || row >= rows) {
        if (!overflow_warned)
            logging::log_warning_cd("Visualisation buffers full or saved, step not stored at time", t);
        overflow_warned = true;
        return;
    }
    // Advanced once, before anything is stored, so bodies, blades and external systems below all
    // write to the same row.
    row += 1;
    const int r = row;

    for (int b = 1; b <= st.nbody; ++b) {
        body_type& bd = st.body(b);
        visualization_body_type& vd = bd.visualization_data;
        // Bodies that belong to no main body in the input were given no buffers and are skipped.
        if (!vd.body_positions.allocated() || vd.body_positions.size(1) < r) continue;
        for (int j = 1; j <= 3; ++j) vd.body_positions(r, j) = static_cast<float>(bd.r(j));
        for (int j = 1; j <= 4; ++j) vd.body_orientations(r, j) = static_cast<float>(bd.euler(j));
        const int n = bd.nelem;
        for (int e = 1; e <= n; ++e) {
            // q holds six values per element, of which the first three are copied: element 2 takes
            // q(7) to q(9) into columns 4 to 6.
            for (int i = 1; i <= 3; ++i)
                vd.node_displacements(r, 3 * (e - 1) + i) = static_cast<float>(bd.q(6 * (e - 1) + i));
            const utils::vec4 q = euler_of(bd.elem(e).geometry.local_vec);
            for (int i = 1; i <= 4; ++i) vd.node_orientations(r, 4 * (e - 1) + i) = static_cast<float>(q(i));
        }
        // The loop above stores one orientation per element, which leaves the end node. Its
        // rotation is evaluated at the full length of the last element, and this needs at least
        // one element.
        if (n >= 1) {
            mat33 tlg;
            body::body_get_state_rot2(bd, bd.elem(n), bd.elem(n).geometry.l, tlg);
            // Multiplying by the transpose of amat takes the body's own rotation out. If the end
            // has the same orientation as the body, the product is the identity and (1, 0, 0, 0)
            // is stored.
            const mat33 tls = product(tlg, transposed(to_mat33(bd.amat)));
            const utils::vec4 q = euler_of(tls);
            for (int i = 1; i <= 4; ++i) vd.node_orientations(r, 4 * n + i) = static_cast<float>(q(i));
        }
    }

    if (rotor_list_type* rl = aeroload_typesnvars::rotors_gl) {
        for (int i = 1; i <= rl->nrotor; ++i)
            for (int j = 1; j <= rl->rotor(i).nblades; ++j) {
                rotor_blade_type& bl = rl->rotor(i).blade(j);
                visualization_body_type& vd = bl.visualization_data;
                if (!vd.body_positions.allocated() || vd.body_positions.size(1) < r || bl.nsec < 1) continue;
                const aero_section_type& s1 = bl.sec(1);
                vec3 root;
                for (int a = 1; a <= 3; ++a) {
                    double as = 0.0;
                    for (int k = 1; k <= 3; ++k) as += s1.tsg(a, k) * s1.pos_b(k);
                    root(a) = s1.pos_g(a) - as;
                    vd.body_positions(r, a) = static_cast<float>(root(a));
                }
                const utils::vec4 o = euler_of(s1.tsg);
                for (int a = 1; a <= 4; ++a) vd.body_orientations(r, a) = static_cast<float>(o(a));
                // The first section is the reference for the others: its rotation relative to
                // itself is the identity, so it is written directly without a product.
                vd.node_orientations(r, 1) = 1.0f;
                for (int a = 2; a <= 4; ++a) vd.node_orientations(r, a) = 0.0f;
                const mat33 a1t = transposed(s1.tsg);
                for (int k = 2; k <= bl.nsec; ++k) {
                    const aero_section_type& sk = bl.sec(k);
                    for (int a = 1; a <= 3; ++a) {
                        double d = 0.0;
                        // Turns the vector from root to section into blade coordinates; taking off
                        // pos_b then leaves the displacement from the section's place in the blade
                        // frame.
                        for (int c = 1; c <= 3; ++c) d += a1t(a, c) * (sk.pos_g(c) - root(c));
                        // Sections start at 2 here, so section 2 fills columns 1 to 3 and section
                        // nsec ends at column 3*(nsec - 1), the width allocated in
                        // init_visualization.
                        vd.node_displacements(r, 3 * k - 6 + a) = static_cast<float>(d - sk.pos_b(a));
                    }
                    // The rotation that carries the axes of the first section into those of
                    // section k. Section 2 goes to columns 5 to 8, after the identity of section
                    // 1.
                    const utils::vec4 e = euler_of(product(sk.tsg, a1t));
                    for (int a = 1; a <= 4; ++a) vd.node_orientations(r, 4 * k - 4 + a) = static_cast<float>(e(a));
                }
            }
    }

    if (g.esys_in_animation) {
        for (int k = 1; k <= esys::nesys; ++k) {
            esys_type& s = esys::esyss(k);
            if (!esys_visualised(s) || !s.wrkvisarr.allocated() || s.wrkvisarr.size(1) < r) continue;
            std::int32_t mode = 1;
            // Refreshes wrkvis with the state at this step; the copy below is needed because the
            // next call overwrites it.
            s.proc_visual(&s.data_slot, &mode, s.wrkvis.data());
            for (int j = 1; j <= s.nvis; ++j) s.wrkvisarr(r, j) = s.wrkvis(j);
        }
    }
}

// ---- Save -------------------------------------------------------------------------------------

void structure_visualization_save(structur_type& st) {
    if (saved) return;
    // Set before the file is opened, so even a failed save counts as done and later steps are
    // refused instead of reaching freed buffers.
    saved = true;
    // A failed open does not end the routine: the HDF5 calls then fail quietly and the loops still
    // run, which frees the buffers.
    const hid_t file = open_file();
    const hid_t sgrp = hl_hdf5::h5_open_group(file, "structure");
    for (int b = 0; b < st.nbody;) {
        b += 1;
        const body_type& first = st.body(b);
        const int c = main_body_count(first);
        const hid_t mgrp = hl_hdf5::h5_open_group(sgrp, main_body_name(first));
        for (int j = 1; j <= c; ++j) {
            // Moves the outer index to the last body of the main body, the same walk as in
            // structure_groups, so the groups are visited under the names they were created with.
            b = (*first.body_nr_vec)(j);
            body_type& bd = st.body(b);
            visualization_body_type& vd = bd.visualization_data;
            const hid_t bgrp = hl_hdf5::h5_open_group(mgrp, bd.name);
            hl_hdf5::h5_write_real_ds(bgrp, "body_positions", vd.body_positions);
            hl_hdf5::h5_write_real_ds(bgrp, "body_orientations", vd.body_orientations);
            hl_hdf5::h5_write_real_ds(bgrp, "node_displacements", vd.node_displacements);
            hl_hdf5::h5_write_real_ds(bgrp, "node_orientations", vd.node_orientations);
            // Freed as soon as they are written, so memory falls body by body during the save.
            vd.body_positions.deallocate();
            vd.body_orientations.deallocate();
            vd.node_displacements.deallocate();
            vd.node_orientations.deallocate();
            hl_hdf5::h5_close_group(bgrp);
        }
        hl_hdf5::h5_close_group(mgrp);
    }
    hl_hdf5::h5_close_group(sgrp);

    if (rotor_list_type* rl = aeroload_typesnvars::rotors_gl) {
        const hid_t agrp = hl_hdf5::h5_open_group(file, "aerodynamic");
        for (int i = 1; i <= rl->nrotor; ++i) {
            rotor_type& rot = rl->rotor(i);
            const hid_t rgrp =
                hl_hdf5::h5_open_group(agrp, "rotor" + std::string(stringutils::trim_trailing_blanks(rot.name)));
            for (int j = 1; j <= rot.nblades; ++j) {
                visualization_body_type& vd = rot.blade(j).visualization_data;
                const hid_t bgrp = hl_hdf5::h5_open_group(rgrp, rot.blade(j).name);
                hl_hdf5::h5_write_real_ds(bgrp, "blade_positions", vd.body_positions);
                hl_hdf5::h5_write_real_ds(bgrp, "blade_orientations", vd.body_orientations);
                hl_hdf5::h5_write_real_ds(bgrp, "section_displacements", vd.node_displacements);
                hl_hdf5::h5_write_real_ds(bgrp, "section_orientations", vd.node_orientations);
                vd.body_positions.deallocate();
                vd.body_orientations.deallocate();
                vd.node_displacements.deallocate();
                vd.node_orientations.deallocate();
                hl_hdf5::h5_close_group(bgrp);
            }
            hl_hdf5::h5_close_group(rgrp);
        }
        hl_hdf5::h5_close_group(agrp);
    }

    if (global_vars::global.esys_in_animation) {
        const hid_t egrp = hl_hdf5::h5_open_group(file, "extsys");
        for (int k = 1; k <= esys::nesys; ++k) {
            esys_type& s = esys::esyss(k);
            if (!esys_visualised(s)) continue;
            const hid_t g = hl_hdf5::h5_open_group(egrp, s.name);
            hl_hdf5::h5_write_double_ds(g, "data", s.wrkvisarr);
            s.wrkvisarr.deallocate();
            hl_hdf5::h5_close_group(g);
        }
        hl_hdf5::h5_close_group(egrp);
    }
    hl_hdf5::h5_close_file(file);
}

// ---- Eigenmodes -------------------------------------------------------------------------------

void eigenmode_visualization(structur_type& st, std::string_view name) {
    // Also the prefix of the dataset names, as in structure_frequency. Any name other than
    // structure selects the system modes, but its own text still forms the prefix.
    const std::string kind(stringutils::trim_trailing_blanks(name));
    const bool structure = kind == "structure";
    const hid_t file = open_file();
    if (file < 0) return;  // warned; the frames stay with their bodies
    const hid_t sgrp = hl_hdf5::h5_open_group(file, "structure");
    const eigen_modes_type& modes = structure ? st.structure_modes : st.system_modes;
    hl_hdf5::h5_write_double_1d_ds(sgrp, kind + "_frequency", modes.frequency);
    hl_hdf5::h5_write_double_1d_ds(sgrp, kind + "_damping", modes.damping);
    for (int i = 0; i < st.nbody;) {
        i += 1;
        const body_type& first = st.body(i);
        const int c = main_body_count(first);
        const hid_t mgrp = hl_hdf5::h5_open_group(sgrp, main_body_name(first));
        for (int j = 1; j <= c; ++j) {
            i = (*first.body_nr_vec)(j);
            body_type& bd = st.body(i);
            farray<double, 3>& arr =
                structure ? bd.visualization_data.structure_eigenmodes : bd.visualization_data.system_eigenmodes;
            // A body outside the analysed system has no frames of this kind.
            if (!arr.allocated()) continue;
            const hid_t bgrp = hl_hdf5::h5_open_group(mgrp, bd.name);
            hl_hdf5::h5_write_double_ds(bgrp, kind + "_eigenmodes", frames_by_row(arr));
            hl_hdf5::h5_close_group(bgrp);
            // The frames are dropped once written, so another call of the same kind finds them
            // unallocated and skips the body.
            arr.deallocate();
        }
        hl_hdf5::h5_close_group(mgrp);
    }
    hl_hdf5::h5_close_group(sgrp);
    if (global_vars::global.esys_in_animation) {
        const hid_t egrp = hl_hdf5::h5_open_group(file, "extsys");
        for (int k = 1; k <= esys::nesys; ++k) {
            esys_type& s = esys::esyss(k);
            if (!esys_visualised(s) || !s.wrk_eigen_visarr.allocated()) continue;
            const hid_t g = hl_hdf5::h5_open_group(egrp, s.name);
            hl_hdf5::h5_write_double_ds(g, "eigenmode_data", frames_by_row(s.wrk_eigen_visarr));
            // There is one frame array per external system for both kinds of mode, so whichever
            // call comes first after it is filled writes and frees it.
            s.wrk_eigen_visarr.deallocate();
            hl_hdf5::h5_close_group(g);
        }
        hl_hdf5::h5_close_group(egrp);
    }
    hl_hdf5::h5_close_file(file);
}

// Puts the counters back to the state before any set-up. The buffers on the bodies, blades and
// external systems are not touched; with rows at 0, no step is stored until init_visualization
// runs again.
void reset_state() {
    rows = 0;
    row = 0;
    saved = false;
    overflow_warned = false;
}

}  // namespace visualization
