/*
 * Builds 12 x 12 stiffness and damping matrices for a two-node beam element with shear
 * flexibility, and reads ready-made damping matrices from a binary file. init_stiff_damp has to
 * run first, because pos12 and the damping group lookup read tables that it fills. elstif produces
 * the stiffness in packed form and elstif_sym unpacks it; the damping functions then combine a
 * stiffness or section data from the caller with damping coefficients and, in most models, a mass
 * matrix. Several functions work through buffers at namespace scope, so their calls must not
 * overlap. The file reader needs none of the tables.
 */
#include "model/modules/timoshenko.h"

#include <sys/stat.h>

#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "model/genout/genout_tools2.h"
#include "utils/io/logging.h"
#include "utils/io/path_utils.h"
#include "utils/io/units.h"
#include "utils/utils/string_utils.h"

namespace timoshenko {

fixed_array<int, 12, 12> cindex;
fixed_array<int, 78> dpstfp;
fixed_array<int, 78> dpmasp;
fixed_array<int, 78> dmp_mas_prop;

namespace {

// Coefficient w(k), k = 1..6, in the storage order of COEFDP.
double wk(const coef_type& w, int k) { return w.data()[k - 1]; }

bool in_group(int i, std::initializer_list<int> group) {
    for (int g : group)
        if (g == i) return true;
    return false;
}
// The axial freedoms 3, 9 and the torsion freedoms 6, 12 lie in neither plane, so callers that
// choose a coefficient by plane need a fallback for them.
bool is_xz_bending(int i) { return in_group(i, {1, 5, 7, 11}); }
bool is_yz_bending(int i) { return in_group(i, {2, 4, 8, 10}); }

// The 42 structurally non-zero upper entries of the element stiffness; the
// last three are the torsion entries.
constexpr std::array<std::pair<int, int>, 42> stiffness_entries = {{
    {1, 1},  {7, 7},  {1, 7},  {1, 5},   {1, 11},  {5, 7},  {7, 11}, {5, 5},   {11, 11}, {5, 11},  {2, 2},
    {8, 8},  {2, 8},  {2, 4},  {2, 10},  {4, 8},   {8, 10}, {4, 4},  {10, 10}, {4, 10},  {3, 3},   {9, 9},
    {3, 9},  {1, 6},  {7, 12}, {1, 12},  {6, 7},   {5, 6},  {6, 11}, {5, 12},  {11, 12}, {2, 6},   {8, 12},
    {2, 12}, {6, 8},  {4, 6},  {6, 10},  {4, 12},  {10, 12}, {6, 6},  {12, 12}, {6, 12},
}};

// Work storage of the operations, rewritten before every use.
packed78 tmp;
// stfvec and dmpvec carry the packed input and output of eldamp for eldamp_sym. They keep nothing
// of use between calls.
packed78 stfvec;
packed78 dmpvec;
mat12 damrak;

// Diagonal term shared by vek_damp and welk_damp: sqrt(|k m|) times the
// coefficient of the entry's damping group; every off-diagonal entry is 0.
void diagonal_term(const mat12& mloc, const mat12& kloc, const coef_type& coefdp, mat12& cloc) {
    for (int i = 1; i <= 12; ++i) {
        for (int j = i; j <= 12; ++j) {
            // init_stiff_damp gives a non-zero code to the diagonal entries alone, so c stays 0
            // elsewhere. Codes 1, 2 and 3 pick w1, w3 and w5; the axial code 4 has no coefficient
            // of its own and takes the mean, so w1 = 0.02 and w3 = 0.04 give 0.03.
            const int d = dmp_mas_prop(pos12(i, j));
            double c = 0.0;
            if (d == 4)
                c = (coefdp(1, 1) + coefdp(1, 2)) * 0.5;
            else if (d >= 1 && d <= 3)
                c = coefdp(1, d);
            // The absolute value keeps the root real when k and m differ in sign. Zeros are
            // written too, so the whole of cloc is defined afterwards and callers can add to it
            // without clearing it first.
            const double v = std::sqrt(std::abs(kloc(i, j) * mloc(i, j))) * c;
            cloc(i, j) = v;
            cloc(j, i) = v;
        }
    }
}

// Forms cloc = D k with D diagonal, which scales rows and not columns: cloc(i, j) and cloc(j, i)
// get different factors whenever the coefficients of i and j differ.
void stiffdamp_rows(const double* k, const coef_type& w, mat12& cloc) {
    damrak = 0.0;
    // Freedoms 1 and 2 take w2 and w1 in that order, and freedoms 3 to 6 take the coefficient of
    // their own number. Node 2 repeats the pattern, so freedom 8 takes w1 like freedom 2.
    const std::array<int, 6> order = {2, 1, 3, 4, 5, 6};
    for (int n = 0; n < 2; ++n)
        for (int d = 1; d <= 6; ++d) damrak(6 * n + d, 6 * n + d) = wk(w, order[static_cast<std::size_t>(d - 1)]);
    // k is read as 144 contiguous values, column by column, so entry (2, 3) sits at offset 2 * 12
    // + 1 = 25.
    for (int j = 1; j <= 12; ++j)
        for (int i = 1; i <= 12; ++i) cloc(i, j) = damrak(i, i) * k[(j - 1) * 12 + (i - 1)];
}

}  // namespace

// The index table must be filled before the code tables, since the code below addresses them
// through pos12.
void init_stiff_damp() {
    // Numbers the upper triangle row by row. Rows before row i hold (i - 1)(26 - i) / 2 entries,
    // so (1, 12) is 12, (2, 2) is 1 * 24 / 2 + 1 = 13 and (12, 12) is 11 * 14 / 2 + 1 = 78.
    for (int i = 1; i <= 12; ++i)
        for (int j = i; j <= 12; ++j) cindex(i, j) = (i - 1) * (26 - i) / 2 + (j - i + 1);
    // Mirroring the numbers lets (j, i) and (i, j) address the same packed value, so callers need
    // not order their indices.
    for (int i = 1; i <= 11; ++i)
        for (int j = i + 1; j <= 12; ++j) cindex(j, i) = cindex(i, j);

    // Stiffness codes: node 1's block and the couplings to node 2 are set,
    // node 2's block repeats node 1's. The torsion entries keep code 0.
    dpstfp = 0;
    const auto set = [](int i, int j, int code) { dpstfp(pos12(i, j)) = code; };
    for (int j : {1, 5, 6, 7, 11, 12}) set(1, j, 2);
    for (int j : {2, 4, 6, 8, 10, 12}) set(2, j, 1);
    for (int j : {3, 9}) set(3, j, 4);
    for (int j : {4, 6, 8, 10, 12}) set(4, j, 1);
    for (int j : {5, 6, 7, 11, 12}) set(5, j, 2);
    for (int j : {7, 11}) set(6, j, 2);
    for (int j : {8, 10}) set(6, j, 1);
    // Copying has to follow the assignments above, because it reads node 1's finished block: (7,
    // 11) takes its code from (1, 5), for example.
    for (int i = 1; i <= 6; ++i)
        for (int j = i; j <= 6; ++j) dpstfp(pos12(i + 6, j + 6)) = dpstfp(pos12(i, j));

    // Group of freedoms 1 to 6. Both mass-related tables place these codes on the diagonal and
    // leave 0 elsewhere.
    const std::array<int, 6> group = {2, 1, 4, 1, 2, 3};
    dpmasp = 0;
    for (int i = 1; i <= 6; ++i) dpmasp(pos12(i, i)) = group[static_cast<std::size_t>(i - 1)];
    for (int i = 1; i <= 6; ++i)
        for (int j = i; j <= 6; ++j) dpmasp(pos12(i + 6, j + 6)) = dpmasp(pos12(i, j));

    dmp_mas_prop = 0;
    for (int i = 1; i <= 6; ++i) dmp_mas_prop(pos12(i, i)) = group[static_cast<std::size_t>(i - 1)];
    for (int i = 1; i <= 6; ++i) dmp_mas_prop(pos12(i + 6, i + 6)) = dmp_mas_prop(pos12(i, i));
}

int pos12(int i, int j) {
    // Indices start at 1. With assertions compiled out, nothing here stops an index outside 1..12.
    assert(i >= 1 && i <= 12 && j >= 1 && j <= 12);
    return cindex(i, j);
}

// Each plane's shear flexibility enters through one ratio phi: mu = 1 / (1 + phi) lowers the
// bending stiffness, and as phi goes to 0 the terms become those of a beam without shear
// deformation. The length, area, shear modulus and shear factors are divisors and must be
// non-zero.
void elstif(const element_section_type& section, const element_geometry_type& geometry, packed78& elstfv) {
    const double l = geometry.l;
    const double l2 = l * l;
    const double l3 = l * l * l;
    // With phi_x = 1, mu_x is 0.5, so entry (5, 5) becomes 4 * 0.5 * 1.25 = 2.5 and entry (5, 11)
    // becomes 2 * 0.5 * 0.5 = 0.5, both in units of E Iy / l. Above phi_x = 2 the second one turns
    // negative.
    const double phi_x = 12.0 * section.emod * section.iy / (section.kx * section.gmod * section.area * l2);
    const double mu_x = 1.0 / (1.0 + phi_x);
    const double b_x = section.emod * section.iy * mu_x;
    const double phi_y = 12.0 * section.emod * section.ix / (section.ky * section.gmod * section.area * l2);
    const double mu_y = 1.0 / (1.0 + phi_y);
    const double b_y = section.emod * section.ix * mu_y;
    const double a = section.emod * section.area / l;
    const double t = section.gmod * section.iz / l;
    const double xs = section.xsc;
    const double ys = section.ysc;

    // Entries that are not set below, such as the coupling between the two bending planes, rely on
    // this clearing.
    elstfv = 0.0;
    const auto set = [&](int i, int j, double v) { elstfv(pos12(i, j)) = v; };

    // Bending in the x-z plane (u_x, theta_y).
    set(1, 1, 12.0 * b_x / l3);
    set(7, 7, 12.0 * b_x / l3);
    set(1, 7, -12.0 * b_x / l3);
    set(1, 5, 6.0 * b_x / l2);
    set(1, 11, 6.0 * b_x / l2);
    set(5, 7, -6.0 * b_x / l2);
    set(7, 11, -6.0 * b_x / l2);
    set(5, 5, 4.0 * b_x * (1.0 + 3.0 * phi_x / 12.0) / l);
    set(11, 11, 4.0 * b_x * (1.0 + 3.0 * phi_x / 12.0) / l);
    set(5, 11, 2.0 * b_x * (1.0 - 6.0 * phi_x / 12.0) / l);
    // Bending in the y-z plane (u_y, theta_x).
    set(2, 2, 12.0 * b_y / l3);
    set(8, 8, 12.0 * b_y / l3);
    set(2, 8, -12.0 * b_y / l3);
    set(2, 4, -6.0 * b_y / l2);
    set(2, 10, -6.0 * b_y / l2);
    set(4, 8, 6.0 * b_y / l2);
    set(8, 10, 6.0 * b_y / l2);
    set(4, 4, 4.0 * b_y * (1.0 + 3.0 * phi_y / 12.0) / l);
    set(10, 10, 4.0 * b_y * (1.0 + 3.0 * phi_y / 12.0) / l);
    set(4, 10, 2.0 * b_y * (1.0 - 6.0 * phi_y / 12.0) / l);
    // Axial.
    set(3, 3, a);
    set(9, 9, a);
    set(3, 9, -a);
    // Torsion coupled through the shear-centre offset.
    set(1, 6, -12.0 * b_x * ys / l3);
    set(7, 12, -12.0 * b_x * ys / l3);
    set(1, 12, 12.0 * b_x * ys / l3);
    set(6, 7, 12.0 * b_x * ys / l3);
    set(5, 6, -6.0 * b_x * ys / l2);
    set(6, 11, -6.0 * b_x * ys / l2);
    set(5, 12, 6.0 * b_x * ys / l2);
    set(11, 12, 6.0 * b_x * ys / l2);
    set(2, 6, 12.0 * b_y * xs / l3);
    set(8, 12, 12.0 * b_y * xs / l3);
    set(2, 12, -12.0 * b_y * xs / l3);
    set(6, 8, -12.0 * b_y * xs / l3);
    set(4, 6, -6.0 * b_y * xs / l2);
    set(6, 10, -6.0 * b_y * xs / l2);
    set(4, 12, 6.0 * b_y * xs / l2);
    set(10, 12, 6.0 * b_y * xs / l2);
    // A twist about an axis away from the shear centre also bends the element, so the pure torsion
    // term t gains the bending stiffness of each plane times its offset squared. With both offsets
    // zero it is G Iz / l alone.
    const double tt = t + 12.0 * (b_y * xs * xs + b_x * ys * ys) / l3;
    set(6, 6, tt);
    set(12, 12, tt);
    set(6, 12, -tt);
}

void elstif_sym(const element_section_type& section, const element_geometry_type& geometry, mat12& elstfv) {
    // The packed result goes through the shared buffer tmp; unpacking by pos12 fills both
    // triangles from one stored value, so the full matrix is exactly symmetric.
    elstif(section, geometry, tmp);
    for (int j = 1; j <= 12; ++j)
        for (int i = 1; i <= 12; ++i) elstfv(i, j) = tmp(pos12(i, j));
}

// The row index i of the upper entry selects the coefficients, which matters for couplings between
// groups: (1, 6) uses w3 and w4 because row 1 bends in x-z, while (6, 7) uses w5 and w6 because
// row 6 is torsion.
void eldamp(const coef_type& w, const mat12& elmasm, const packed78& elstfm, packed78& eldmpv) {
    for (int i = 1; i <= 12; ++i) {
        // Axial and torsion rows keep this default pair, w5 for mass and w6 for stiffness.
        double alpha = wk(w, 5);
        double beta = wk(w, 6);
        if (is_yz_bending(i)) {
            alpha = wk(w, 1);
            beta = wk(w, 2);
        } else if (is_xz_bending(i)) {
            alpha = wk(w, 3);
            beta = wk(w, 4);
        }
        // Mass is taken from the upper triangle alone; its lower entries have no effect on the
        // result.
        for (int j = i; j <= 12; ++j) eldmpv(pos12(i, j)) = alpha * elmasm(i, j) + beta * elstfm(pos12(i, j));
    }
}

void eldamp_sym(const coef_type& w, const mat12& elmasm, const mat12& elstfm, mat12& eldmpv) {
    // Column by column, so the upper entry of each pair is packed last.
    for (int j = 1; j <= 12; ++j)
        for (int i = 1; i <= 12; ++i) stfvec(pos12(i, j)) = elstfm(i, j);
    eldamp(w, elmasm, stfvec, dmpvec);
    for (int j = 1; j <= 12; ++j)
        for (int i = 1; i <= 12; ++i) eldmpv(i, j) = dmpvec(pos12(i, j));
}

void vek_damp(const mat12& mloc, const mat12& kloc, const coef_type& coefdp, mat12& cloc,
              const element_section_type& section, const element_geometry_type& geometry) {
    // Must come first: it overwrites cloc, and the stiffness-like terms below are added on top.
    diagonal_term(mloc, kloc, coefdp, cloc);

    const double w2 = coefdp(2, 1);
    const double w4 = coefdp(2, 2);
    const double w6 = coefdp(2, 3);
    const double l = geometry.l;
    const double l2 = l * l;
    const double l3 = l * l * l;

    // A diagonal entry gets its increment once.
    const auto add = [&](int i, int j, double v) {
        // Both triangles are updated here, so a pair must be passed once, in either order; passing
        // (6, 7) and (7, 6) would count it twice.
        cloc(i, j) += v;
        if (i != j) cloc(j, i) += v;
    };

    // Terms of one bending plane: its bending stiffness ei and shear factor,
    // its own coefficient w and the other plane's w_other.
    struct plane_terms {
        double a, b, dd, e;
    };
    const auto plane = [&](double ei, double k_shear, double w, double w_other) {
        // Here phi leaves out the factor 12 that elstif puts into its own ratio, hence the 1 + 12
        // phi in d.
        const double phi = ei / (k_shear * section.gmod * section.area * l2);
        const double d = 1.0 / ((1.0 + 12.0 * phi) * (1.0 + 12.0 * phi));
        const double bb = w + 6.0 * phi * (w + w_other);
        // Equal coefficients give a check on these polynomials: with w = w_other = 1, bb is 1 + 12
        // phi and cancels one factor of d, leaving a = 12 ei / (l3 (1 + 12 phi)), the translation
        // term of elstif. The terms dd and e reduce to its rotation terms in the same way.
        return plane_terms{12.0 * ei * bb * d / l3, 6.0 * ei * bb * d / l2,
                           2.0 * ei * d * (2.0 * w + 21.0 * phi * w + 72.0 * phi * phi * w + 9.0 * phi * w_other) / l,
                           2.0 * ei * d * (w - 3.0 * phi * w - 72.0 * phi * phi * w + 9.0 * phi * w_other) / l};
    };
    // The plane's bending block on the displacements u1, u2 and rotations
    // r1, r2 of the two nodes; sign turns the rotation coupling of the plane
    // whose rotation axis points the other way.
    const auto add_plane = [&](const plane_terms& p, int u1, int r1, int u2, int r2, double sign) {
        add(u1, u1, p.a);
        add(u2, u2, p.a);
        add(u1, u2, -p.a);
        add(u1, r1, sign * p.b);
        add(u1, r2, sign * p.b);
        add(r1, u2, -(sign * p.b));
        add(u2, r2, -(sign * p.b));
        add(r1, r1, p.dd);
        add(r2, r2, p.dd);
        add(r1, r2, p.e);
    };
    // Coupling of the plane with torsion through the shear-centre offset
    // (offset times the plane's terms).
    const auto add_torsion_coupling = [&](const plane_terms& p, int u1, int r1, int u2, int r2, double sign,
                                          double offset) {
        // These products follow the coupling entries of elstif, so the signs of the offsets passed
        // in below decide the signs: -ys gives a negative (1, 6), and xs gives a positive (2, 6).
        const double ca = offset * p.a;
        const double cb = offset * (sign * p.b);
        add(u1, 6, ca);
        add(u2, 12, ca);
        add(u1, 12, -ca);
        add(6, u2, -ca);
        add(r1, 6, cb);
        add(6, r2, cb);
        add(r1, 12, -cb);
        add(r2, 12, -cb);
    };

    const plane_terms px = plane(section.emod * section.iy, section.kx, w2, w4);
    const plane_terms py = plane(section.emod * section.ix, section.ky, w4, w2);
    const double n = section.emod * section.area * (w2 + w4) / (2.0 * l);
    const double xs = section.xsc;
    const double ys = section.ysc;
    // Same build-up as the torsion term of elstif, except that each part already carries its
    // damping coefficient.
    const double t = ys * ys * px.a + xs * xs * py.a + section.gmod * section.iz * w6 / l;

    add_plane(px, 1, 5, 7, 11, 1.0);
    add_plane(py, 2, 4, 8, 10, -1.0);
    add(3, 3, n);
    add(9, 9, n);
    add(3, 9, -n);
    add(6, 6, t);
    add(12, 12, t);
    add(6, 12, -t);
    add_torsion_coupling(px, 1, 5, 7, 11, 1.0, -ys);
    add_torsion_coupling(py, 2, 4, 8, 10, -1.0, xs);
}

void welk_damp(const mat12& mloc, const mat12& kloc, const coef_type& coefdp, mat12& cloc,
               std::string_view damp_version) {
    diagonal_term(mloc, kloc, coefdp, cloc);

    const double w2 = coefdp(2, 1);
    const double w4 = coefdp(2, 2);
    const double w6 = coefdp(2, 3);
    // Stops before the last three table entries, which leaves (6, 6), (12, 12) and (6, 12) for the
    // torsion step. The table's order therefore matters: new entries must go in front of those
    // three.
    for (std::size_t e = 0; e + 3 < stiffness_entries.size(); ++e) {
        const auto [i, j] = stiffness_entries[e];
        // The mean remains for the axial entries. A coupling of bending with torsion takes the
        // coefficient of its bending plane whichever index holds it, so (1, 6) and (6, 7) both use
        // w4.
        double beta = (w2 + w4) * 0.5;
        if (is_xz_bending(i) || is_xz_bending(j))
            beta = w4;
        else if (is_yz_bending(i) || is_yz_bending(j))
            beta = w2;
        const double v = cloc(i, j) + beta * kloc(i, j);
        cloc(i, j) = v;
        cloc(j, i) = v;
    }

    // Torsion: node 2's block repeats node 1's, and the three entries are
    // overwritten.
    const double k16 = kloc(1, 6);
    const double k26 = kloc(2, 6);
    const double k66 = kloc(6, 6);
    // Still the pure diagonal term, because the loop above skipped this entry.
    const double c66 = cloc(6, 6);
    double c = 0.0;
    // A damp_version other than "ani" takes the second formula. There, equal coefficients w make
    // the coupling parts cancel and leave c66 + w * k66.
    if (damp_version == "ani")
        c = c66 + w6 * (k66 - std::abs(k16 + k26)) + w4 * std::abs(k16) + w2 * std::abs(k26);
    else
        c = c66 + w6 * (k66 + k16 - k26) - w4 * k16 + w2 * k26;
    cloc(6, 6) = c;
    cloc(12, 12) = c;
    cloc(6, 12) = -c;
    cloc(12, 6) = -c;
}

void stiffdamp(const farray<double, 2>& k, const coef_type& w, mat12& cloc) {
    assert(k.size(1) == 12 && k.size(2) == 12);
    stiffdamp_rows(k.data(), w, cloc);
}

void stiffdamp(const mat12& k, const coef_type& w, mat12& cloc) { stiffdamp_rows(k.data(), w, cloc); }

// ---- Element damping file ----------------------------------------------------

namespace {

// One matrix of 144 eight-byte reals, 1152 bytes.
constexpr std::int64_t matrix_bytes = 144 * 8;

// The open damping file: its unit, its size and the bytes read so far. The
// file is closed when the object goes, so that every way out closes it.
class damp_file {
public:
    damp_file(std::string_view file_name, std::string_view body_name) : file_(file_name), body_(body_name) {
        genout_tools2::getfreeunit(unit_);
        // A failed open ends the run inside the constructor, where the destructor would not be
        // called; that is why fail closes the unit itself.
        if (units::open(unit_, path_utils::fix_path("", file_), units::action::read) != 0) fail("cannot be opened");
        struct stat st {};
        // If the size cannot be determined it stays 0, and the first read then reports that the
        // file ends too early.
        if (::fstat(fileno(units::file(unit_)), &st) == 0) size_ = static_cast<std::int64_t>(st.st_size);
    }
    ~damp_file() { units::close(unit_); }
    damp_file(const damp_file&) = delete;
    damp_file& operator=(const damp_file&) = delete;

    std::int64_t remaining() const { return size_ - pos_; }

    void read(void* bytes, std::int64_t n, const char* what) {
        // Testing against the remaining bytes first means that a request beyond the end is refused
        // before the file is touched.
        if (n > remaining() || units::read_bytes(unit_, bytes, static_cast<std::size_t>(n)) != 0)
            fail(std::string("ends before ") + what);
        pos_ += n;
    }
    std::int32_t read_int(const char* what) {
        std::int32_t v = 0;
        // The four bytes are copied as they are, so the file must use the byte order of the
        // machine that reads it.
        read(&v, 4, what);
        return v;
    }
    void skip(std::int64_t n, const char* what) {
        if (n > remaining() || std::fseek(units::file(unit_), static_cast<long>(n), SEEK_CUR) != 0)
            fail(std::string("ends before ") + what);
        pos_ += n;
    }

    // The error line names the file and the body; the run ends with status 1.
    [[noreturn]] void fail(const std::string& what) {
        units::close(unit_);
        logging::log_error_c("Element damping file " + file_ + " " + what + " (body " + body_ + ")");
    }

private:
    std::string file_;
    std::string body_;
    int unit_ = 0;
    std::int64_t size_ = 0;
    std::int64_t pos_ = 0;
};

}  // namespace

// Walks the file body by body: format number, body count and name length, then for each body its
// name, its element count and that many matrices. Bodies are passed over until the name matches,
// and the first match is used.
void read_damp_file_edamp(std::string_view file_name, std::string_view body_name, int element,
                          farray<double, 2>& cbody) {
    if (!cbody.allocated() || cbody.size(1) != 12 || cbody.size(2) != 12) cbody.allocate(12, 12);
    const std::string wanted(stringutils::trim_trailing_blanks(body_name));

    damp_file f(file_name, wanted);
    const std::int32_t format = f.read_int("its format number");
    if (format != 1) {
        logging::log_plain_line(" *** ERROR *** Error when reading element matrix (wrong file format)");
        cbody = 0.0;
        return;
    }
    const std::int32_t nbody = f.read_int("its number of bodies");
    const std::int32_t namelen = f.read_int("its name length");
    if (nbody < 0 || namelen < 0) f.fail("holds a negative number of bodies or name length");
    // Every block holds at least its name and its count.
    if (static_cast<std::int64_t>(nbody) * (static_cast<std::int64_t>(namelen) + 4) > f.remaining())
        f.fail("is shorter than its number of bodies and name length say");

    // The name buffer is bounded by the file's size through the test above.
    std::string fbname(nbody > 0 ? static_cast<std::size_t>(namelen) : 0, ' ');
    for (std::int32_t b = 1; b <= nbody; ++b) {
        f.read(fbname.data(), namelen, "a body name");
        const std::int32_t count = f.read_int("an element count");
        if (count < 0) f.fail("holds a negative element count");
        const std::int64_t block = static_cast<std::int64_t>(count) * matrix_bytes;
        if (block > f.remaining()) f.fail("is shorter than an element count says");
        // Trailing blanks are dropped on both sides, because names in the file are padded to a
        // fixed length.
        if (stringutils::trim_trailing_blanks(fbname) != wanted) {
            f.skip(block, "the matrices of a body");
            continue;
        }
        if (element < 1 || element > count)
            f.fail("holds " + std::to_string(count) + " element matrices, element " + std::to_string(element) +
                   " is asked for");
        // Elements count from 1: element 3 skips 2 * 1152 = 2304 bytes. The range test above keeps
        // the position inside this body's block.
        f.skip(static_cast<std::int64_t>(element - 1) * matrix_bytes, "the element matrix");
        std::array<double, 144> m{};
        f.read(m.data(), matrix_bytes, "the element matrix");
        // Matrices are stored column by column, so the row index runs fastest.
        for (int j = 1; j <= 12; ++j)
            for (int i = 1; i <= 12; ++i) cbody(i, j) = m[static_cast<std::size_t>((j - 1) * 12 + (i - 1))];
        return;
    }
    f.fail("holds no block of this body");
}

}  // namespace timoshenko
