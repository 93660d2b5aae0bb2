/*
 * Walks along the points of a link and treats the stretch between two neighbouring points as a
 * segment on one beam element. The end of a segment opens the next, so section values, body,
 * element and local coordinate are carried along. For a segment with a part under the mean water
 * level, the file-scope matrices are cleared, contribution sums into them, and add_to_body adds
 * them to the body. Those matrices are shared, so two runs must not overlap, and the body sums
 * accumulate, so a second run on the same link adds its mass again.
 */
#include "model/hydroload/hydroload_addedmass.h"

#include <cmath>

#include "NUM_LIB/source/imsl_qd.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/modules/body.h"
#include "model/modules/mbe_timoshenko.h"
#include "model/modules/utils.h"

namespace hydroload_addedmass {

// The third column of t is left out, so no mass arises along the third section axis. With t the
// unit matrix and c = (5, 7) the result is diag(5, 7, 0).
mat33 hydroload_addedmass_getcms(const fixed_array<double, 2>& c, const mat33& t) {
    mat33 m{};
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) m(i, j) = c(1) * t(i, 1) * t(j, 1) + c(2) * t(i, 2) * t(j, 2);
    return m;
}

namespace {

using m3x12 = fixed_array<double, 3, 12>;
using m12x12 = fixed_array<double, 12, 12>;

// Section values at a section point: added mass per length (matrix), offset,
// concentrated axial added mass.
struct section_values {
    mat33 cms{};
    vec3 ra{};
    double m_axial = 0.0;
};

section_values values_at(const genlink_section_type& sp, const hydro_element_type& element, double rho, double pi) {
    const hydro_section_type& s = element.sec(sp.isec);
    fixed_array<double, 2> cmv;
    // The same factor multiplies the acceleration in section_loads of the element loads, so a
    // change here must be made there too. The inner area a_int counts as mass that moves with the
    // section.
    for (int i = 1; i <= 2; ++i) cmv(i) = rho * (s.cm(i) * s.a_cm + s.a_int);
    section_values v;
    v.cms = hydroload_addedmass_getcms(cmv, sp.secl->tsb);
    v.ra = sp.relem;
    // Half the mass of a sphere of water with the section's diameter, times cm_axial: rho 1000,
    // diameter 2 and cm_axial 1 give 1000 * 0.5 * 0.5236 * 8, about 2094. section_loads uses the
    // same expression for its axial force.
    v.m_axial = rho * 0.5 * (pi / 6.0) * s.diameter * s.diameter * s.diameter * s.cm_axial;
    return v;
}

// Accumulated added mass of the segment being processed.
mat33 mrr, mrt, mtt;
m3x12 mrq, mtq;
m12x12 mqq;

// One contribution at coordinate zeta of element el.
void contribution(body_element_type& el, double zeta, const mat33& cms, const vec3& ra, double w) {
    const element_geometry_type& g = el.geometry;
    const mat33& a = g.local_vec;
    vec3 rc;
    for (int i = 1; i <= 3; ++i) rc(i) = g.r1(i) + (zeta / g.l) * g.r12(i) + ra(i);
    mat33 ra_t, c;
    utils::asym(ra, ra_t);
    utils::asym(rc, c);
    mbe_timoshenko::mat6x12 nz;
    if (el.section.fpm_flag == 1.0)
        mbe_timoshenko::getshapefunction(zeta, el.fpm_data, nz);
    else
        mbe_timoshenko::getshapefunction_ori(zeta, el.section, g, nz);
    // [I | asym(ra)] NZ, then turned into body axes.
    m3x12 p{};
    for (int i = 1; i <= 3; ++i)
        for (int col = 1; col <= 12; ++col) {
            double sum = nz(i, col);
            for (int l = 1; l <= 3; ++l) sum += ra_t(i, l) * nz(3 + l, col);
            p(i, col) = sum;
        }
    m3x12 wrk1{};
    for (int i = 1; i <= 3; ++i)
        for (int col = 1; col <= 12; ++col) {
            double sum = 0.0;
            for (int l = 1; l <= 3; ++l) sum += a(i, l) * p(l, col);
            wrk1(i, col) = sum;
        }
    // Each node block in body axes.
    m3x12 nc{};
    for (int blk = 0; blk < 4; ++blk)
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) {
                // Columns go in blocks of three, the translations and rotations of the two nodes;
                // multiplying a block by the transpose of a lets nc take node movements given in
                // body axes.
                double sum = 0.0;
                for (int l = 1; l <= 3; ++l) sum += wrk1(i, 3 * blk + l) * a(j, l);
                nc(i, 3 * blk + j) = sum;
            }
    const mat33 cmsc = utils::matmul(cms, c);
    const mat33 ccmsc = utils::matmul(c, cmsc);
    const mat33 ccms = utils::matmul(c, cms);
    m3x12 cmsnc{}, ccmsnc{};
    for (int i = 1; i <= 3; ++i)
        for (int col = 1; col <= 12; ++col) {
            double s1 = 0.0, s2 = 0.0;
            for (int l = 1; l <= 3; ++l) {
                s1 += cms(i, l) * nc(l, col);
                s2 += ccms(i, l) * nc(l, col);
            }
            cmsnc(i, col) = s1;
            ccmsnc(i, col) = s2;
        }
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            // The minus signs fit a skew-symmetric c, whose transpose is -c: mtt is then c^T cms
            // c, which cannot turn negative for a positive mass, and mrt and mtq agree with each
            // other in sign.
            mrr(i, j) += w * cms(i, j);
            mrt(i, j) -= w * cmsc(i, j);
            mtt(i, j) -= w * ccmsc(i, j);
        }
    for (int i = 1; i <= 3; ++i)
        for (int col = 1; col <= 12; ++col) {
            mrq(i, col) += w * cmsnc(i, col);
            mtq(i, col) += w * ccmsnc(i, col);
        }
    for (int r = 1; r <= 12; ++r)
        for (int col = 1; col <= 12; ++col) {
            double sum = 0.0;
            for (int l = 1; l <= 3; ++l) sum += nc(l, r) * cmsnc(l, col);
            mqq(r, col) += w * sum;
        }
}

// The segment's matrices into the body blocks, e the element's number in its body.
void add_to_body(body_type& b, int e) {
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            b.mhydcrr(i, j) += mrr(i, j);
            b.mhydcrr(i, 3 + j) += mrt(i, j);
            b.mhydcrr(3 + i, j) += mrt(j, i);
            b.mhydcrr(3 + i, 3 + j) += mtt(i, j);
        }
    // Element e joins nodes e and e + 1, and the first node of a body has no elastic freedoms, so
    // element 3 fills columns 7 to 12 and 13 to 18. For element 1 a0 is -6, and the e >= 2 tests
    // keep it from being used as an index.
    const int a0 = 6 * (e - 2), b0 = 6 * (e - 1);
    for (int i = 1; i <= 3; ++i)
        for (int c = 1; c <= 6; ++c) {
            if (e >= 2) {
                b.mhydcrq(i, a0 + c) += mrq(i, c);
                b.mhydcrq(3 + i, a0 + c) += mtq(i, c);
            }
            b.mhydcrq(i, b0 + c) += mrq(i, 6 + c);
            b.mhydcrq(3 + i, b0 + c) += mtq(i, 6 + c);
        }
    // Assigned rather than added, as mhydcrq already holds the sums of earlier segments; it must
    // follow the loop above.
    for (int i = 1; i <= b.mhydcrq.m; ++i)
        for (int j = 1; j <= b.mhydcrq.n; ++j) b.mhydcqr(j, i) = b.mhydcrq(i, j);
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 6; ++j) {
            b.mhydcqq(b0 + i, b0 + j) += mqq(6 + i, 6 + j);
            if (e >= 2) {
                b.mhydcqq(a0 + i, a0 + j) += mqq(i, j);
                b.mhydcqq(a0 + i, b0 + j) += mqq(i, 6 + j);
                b.mhydcqq(b0 + i, a0 + j) += mqq(6 + i, j);
            }
        }
}

mat33 diag3(double m) {
    mat33 d{};
    d(3, 3) = m;
    return d;
}

}  // namespace

void hydroload_addedmass_init(genlink_type& link, hydro_element_type& element, water_properties_type& water) {
    const double pi = global_vars::global.pi;
    const double rho = water.rho;
    const double h = water.mwl;
    double x[4], wg[4];
    imsl_qd::dgqrul(4, 1, 0.0, 0.0, 0, nullptr, x, wg);
    if (link.npoints < 1) return;
    // Points of type 2 and 3 carry a section. The walk is confined to the range between the first
    // and the last of them, so that a point of type 1 has a section on both sides.
    int i0 = 0, i1 = 0;
    for (int i = 1; i <= link.npoints; ++i)
        if (link.pts(i).ptype == 2 || link.pts(i).ptype == 3) {
            if (i0 == 0) i0 = i;
            i1 = i;
        }
    if (i0 == 0) return;

    // Start of the coming segment. At points of type 1 and 3 the structure may pass to another
    // element: sbody2, selem2 and zloc2 describe the side that closes a segment, sbody, selem and
    // zloc1 the side that opens the next.
    body_type* next_body = nullptr;
    body_element_type* next_elem = nullptr;
    double next_zloc = 0.0;
    const genlink_point_type& p0 = link.pts(i0);
    if (p0.ptype == 2) {
        next_body = p0.paero->body;
        next_elem = p0.paero->elem;
        next_zloc = p0.paero->zel;
    } else {
        next_body = p0.pstrc->sbody;
        next_elem = p0.pstrc->selem;
        next_zloc = p0.pstrc->zloc1;
    }
    section_values v1 = values_at(*p0.paero, element, rho, pi);
    double z1 = p0.zrel;
    double m_first = v1.m_axial;
    if (i0 == i1) return;

    bool first_segment = true;
    for (int i = i0 + 1; i <= i1; ++i) {
        const genlink_point_type& pt = link.pts(i);
        if (pt.ptype == 0) continue;
        const section_values v0 = v1;
        const double z0 = z1;
        body_type* b0 = next_body;
        body_element_type* e0 = next_elem;
        const double zloc0 = next_zloc;
        // A point mass is added at the end of its segment, so the start mass counts for the first
        // segment alone; otherwise a section between two segments would be counted twice.
        double m0 = first_segment ? m_first : 0.0;
        first_segment = false;
        body_type* b1 = nullptr;
        body_element_type* e1 = nullptr;
        double zloc1 = 0.0, m1 = 0.0;
        if (pt.ptype == 1) {
            int j = i + 1;
            while (j <= i1 && link.pts(j).ptype != 2 && link.pts(j).ptype != 3) ++j;
            const genlink_point_type& pj = link.pts(j);
            const section_values vi = values_at(*pj.paero, element, rho, pi);
            const double zi = pj.zrel;
            // Straight line in the curve coordinate between the bracketing sections.
            const double f = std::abs(zi - z0) > 0.0 ? (pt.zrel - z0) / (zi - z0) : 0.0;
            // z0 may itself belong to an interpolated point, which leaves the result on the same
            // straight line. With z0 = 2, zi = 6 and the point at 3, f is 0.25.
            for (int r = 1; r <= 3; ++r) {
                v1.ra(r) = v0.ra(r) + f * (vi.ra(r) - v0.ra(r));
                for (int c = 1; c <= 3; ++c) v1.cms(r, c) = v0.cms(r, c) + f * (vi.cms(r, c) - v0.cms(r, c));
            }
            v1.m_axial = 0.0;
            z1 = pt.zrel;
            b1 = pt.pstrc->sbody2;
            e1 = pt.pstrc->selem2;
            zloc1 = pt.pstrc->zloc2;
            next_body = pt.pstrc->sbody;
            next_elem = pt.pstrc->selem;
            next_zloc = pt.pstrc->zloc1;
            // The closing side must lie on the element where the segment began, because the
            // integration below uses e0 alone.
            if (b1 != b0) {
                input_tools::log_text("*** ERROR *** in hydroload_addedmass: body mismatch");
                input_tools::stop_run();
            }
            if (e1 != e0) {
                input_tools::log_text("*** ERROR *** in hydroload_addedmass: element mismatch");
                input_tools::stop_run();
            }
        } else {
            v1 = values_at(*pt.paero, element, rho, pi);
            z1 = pt.zrel;
            m1 = v1.m_axial;
            if (pt.ptype == 2) {
                next_body = pt.paero->body;
                next_elem = pt.paero->elem;
                next_zloc = pt.paero->zel;
                b1 = next_body;
                e1 = next_elem;
                zloc1 = next_zloc;
            } else {
                b1 = pt.pstrc->sbody2;
                e1 = pt.pstrc->selem2;
                zloc1 = pt.pstrc->zloc2;
                next_body = pt.pstrc->sbody;
                next_elem = pt.pstrc->selem;
                next_zloc = pt.pstrc->zloc1;
            }
        }
        // A segment of no length carries nothing.
        if (!(std::abs(zloc1 - zloc0) > 0.0)) continue;

        // Submerged part of the segment.
        const fixed_array<double, 2> xy0{v0.ra(1), v0.ra(2)}, xy1{v1.ra(1), v1.ra(2)};
        vec3 pos0, pos1, dummy1, dummy2;
        body::body_get_state(*b0, *e0, zloc0, xy0, true, false, false, pos0, dummy1, dummy2);
        body::body_get_state(*b1, *e1, zloc1, xy1, true, false, false, pos1, dummy1, dummy2);
        const double q0 = pos0(3), q1 = pos1(3);
        double zs = 0.0, ze = 0.0;
        // z grows downwards, so a position greater than the level is under water, and one exactly
        // at the level counts as dry. The segment is cut where the straight line between its ends
        // meets the level, and the dry end loses its point mass. With h = 0, q0 = 4, q1 = -4 and
        // zloc from 0 to 10, ze is (-4 / -8) * 10 = 5.
        if (q0 > h && q1 > h) {
            zs = zloc0;
            ze = zloc1;
        } else if (q0 > h) {
            zs = zloc0;
            ze = zloc0 + (h - q0) / (q1 - q0) * (zloc1 - zloc0);
            m1 = 0.0;
        } else if (q1 > h) {
            zs = zloc0 + (h - q0) / (q1 - q0) * (zloc1 - zloc0);
            ze = zloc1;
            m0 = 0.0;
        } else {
            continue;
        }
        if (!b0->mhyd.allocated()) body::body_allocate_mhyd(*b0);

        mrr = 0.0;
        mrt = 0.0;
        mtt = 0.0;
        mrq = 0.0;
        mtq = 0.0;
        mqq = 0.0;
        contribution(*e0, zloc0, diag3(m0), v0.ra, 1.0);
        contribution(*e0, zloc1, diag3(m1), v1.ra, 1.0);
        for (int g = 0; g < 4; ++g) {
            const double zeta = (x[g] + 1.0) * (ze - zs) / 2.0 + zs;
            const double w = wg[g] * (ze - zs) / 2.0;
            // Measured over the uncut segment, because v0 and v1 belong to its ends: zeta = 2.5 on
            // a segment from 0 to 10 gives 0.25 even when the wet part ends at 5.
            const double r = (zeta - zloc0) / (zloc1 - zloc0);
            mat33 cms;
            vec3 ra;
            for (int a = 1; a <= 3; ++a) {
                ra(a) = v0.ra(a) + r * (v1.ra(a) - v0.ra(a));
                for (int c = 1; c <= 3; ++c) cms(a, c) = v0.cms(a, c) + r * (v1.cms(a, c) - v0.cms(a, c));
            }
            contribution(*e0, zeta, cms, ra, w);
        }
        add_to_body(*b0, e0->number);
    }
}

}  // namespace hydroload_addedmass
