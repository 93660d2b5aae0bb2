/*
 * Integrates a function over [a, b] by applying a Gauss-Kronrod rule to the whole interval and
 * then halving the piece with the largest error estimate until the summed estimates meet the
 * tolerance or ier reports another stop. dqag cuts the caller's work array into the lists that
 * dqage fills; dqage picks one of six rules from a table and runs the loop. The rules share one
 * template and differ in node count and tables. After each halving both halves must be in the
 * lists, the larger error at the old index, before dqpsrt reorders the index list and names the
 * next piece.
 */
#include "quadpack_subst.h"

#include <algorithm>
#include <cmath>

#include "d1mach.h"
#include "vec1.h"

namespace quadpack_subst {

namespace {

#include "quadpack_subst_tables.inc"

// The integrand at x, given a copy of x.
double eval(const integrand& f, double x) { return f(x); }

using numlib::vec1;

// By the D1MACH convention index 4 is the largest relative spacing of doubles, and index 1, used
// below, the smallest positive normalised magnitude.
double machine_eps() {
    const int i = 4;
    return d1mach_(i);
}
double machine_tiny() {
    const int i = 1;
    return d1mach_(i);
}

// One (2*NG+1)-point Kronrod rule with its embedded NG-point Gauss rule over
// [a, b]. XGK holds the NG+1 Kronrod abscissae of the right half from the
// largest down to the centre (the Gauss abscissae at the even positions),
// WGK their weights, WG the Gauss weights (the centre weight last when NG is
// odd). The function values left and right of the centre are kept per call.
template <int NG>
void kronrod_rule(const integrand& f, double a, double b, const double (&xgk_)[NG + 1],
                  const double (&wgk_)[NG + 1], const double (&wg_)[(NG + 1) / 2], double& result,
                  double& abserr, double& resabs, double& resasc) {
    constexpr int nxgk = NG + 1;      // Kronrod abscissae incl. the centre
    constexpr int nwg = (NG + 1) / 2; // Gauss weights
    // For NG = 7 this gives 3 Gauss pairs and 4 Kronrod-only pairs, with the centre a Gauss node:
    // 15 points. For NG = 10 it gives 5 and 5, and the centre belongs to the Kronrod rule alone:
    // 21 points.
    constexpr int ngauss = NG / 2;    // Gauss node pairs
    constexpr int nkron = NG - NG / 2;  // Kronrod-only node pairs
    const vec1<const double> xgk{xgk_}, wgk{wgk_}, wg{wg_};
    // The two loops below fill the even and the odd positions, so together they set each of 1..NG
    // once, as the resasc sum requires. The centre value is held in fc.
    double fv1_[NG];
    double fv2_[NG];
    const vec1<double> fv1{fv1_}, fv2{fv2_};

    const double epmach = machine_eps();
    const double uflow = machine_tiny();
    const double centr = 0.5 * (a + b);
    // Negative when b < a, which gives the result its sign; the absolute value scales resabs and
    // resasc so that they stay non-negative.
    const double hlgth = 0.5 * (b - a);
    const double dhlgth = std::fabs(hlgth);

    const double fc = eval(f, centr);
    double resg = (NG % 2 == 1) ? wg(nwg) * fc : 0.0;
    double resk = wgk(nxgk) * fc;
    resabs = std::fabs(resk);
    for (int j = 1; j <= ngauss; ++j) {
        const int jtw = 2 * j;
        const double absc = hlgth * xgk(jtw);
        const double fval1 = eval(f, centr - absc);
        const double fval2 = eval(f, centr + absc);
        fv1(jtw) = fval1;
        fv2(jtw) = fval2;
        const double fsum = fval1 + fval2;
        resg = resg + wg(j) * fsum;
        resk = resk + wgk(jtw) * fsum;
        resabs = resabs + wgk(jtw) * (std::fabs(fval1) + std::fabs(fval2));
    }
    for (int j = 1; j <= nkron; ++j) {
        const int jtwm1 = 2 * j - 1;
        const double absc = hlgth * xgk(jtwm1);
        const double fval1 = eval(f, centr - absc);
        const double fval2 = eval(f, centr + absc);
        fv1(jtwm1) = fval1;
        fv2(jtwm1) = fval2;
        const double fsum = fval1 + fval2;
        resk = resk + wgk(jtwm1) * fsum;
        resabs = resabs + wgk(jtwm1) * (std::fabs(fval1) + std::fabs(fval2));
    }
    // The weights refer to [-1, 1], of length 2, so half the Kronrod sum is the mean of f.
    const double reskh = resk * 0.5;
    resasc = wgk(nxgk) * std::fabs(fc - reskh);
    for (int j = 1; j <= NG; ++j) resasc = resasc + wgk(j) * (std::fabs(fv1(j) - reskh) + std::fabs(fv2(j) - reskh));

    result = resk * hlgth;
    resabs = resabs * dhlgth;
    resasc = resasc * dhlgth;
    abserr = std::fabs((resk - resg) * hlgth);
    // The raw Gauss-Kronrod difference is rescaled against resasc and capped there. With resasc =
    // 1, a difference of 1e-4 becomes 0.02^1.5, about 2.8e-3, while anything from 5e-3 up yields
    // resasc itself. dqage recognises that cap by testing for equality.
    if (resasc != 0.0 && abserr != 0.0) abserr = resasc * std::min(1.0, std::pow(200.0 * abserr / resasc, 1.5));
    // The estimate is not allowed below the round-off level of the sum. The guard skips this floor
    // when the product would underflow.
    if (resabs > uflow / (50.0 * epmach)) abserr = std::max(50.0 * epmach * resabs, abserr);
}

using rule_fn = void (*)(const integrand&, double, double, double&, double&, double&, double&);
// Indexed by key - 1. The order also matters to the evaluation count in dqage, which takes entry k
// to have 10k + 1 points for k = 2..6.
constexpr rule_fn rules[6] = {dqk15, dqk21, dqk31, dqk41, dqk51, dqk61};

}  // namespace

// The template argument is the number of Gauss points, so n gives a rule of 2n + 1 points, and the
// tables passed must have the matching lengths.
void dqk15(const integrand& f, double a, double b, double& result, double& abserr, double& resabs,
           double& resasc) {
    kronrod_rule<7>(f, a, b, xgk15, wgk15, wg15, result, abserr, resabs, resasc);
}
void dqk21(const integrand& f, double a, double b, double& result, double& abserr, double& resabs,
           double& resasc) {
    kronrod_rule<10>(f, a, b, xgk21, wgk21, wg21, result, abserr, resabs, resasc);
}
void dqk31(const integrand& f, double a, double b, double& result, double& abserr, double& resabs,
           double& resasc) {
    kronrod_rule<15>(f, a, b, xgk31, wgk31, wg31, result, abserr, resabs, resasc);
}
void dqk41(const integrand& f, double a, double b, double& result, double& abserr, double& resabs,
           double& resasc) {
    kronrod_rule<20>(f, a, b, xgk41, wgk41, wg41, result, abserr, resabs, resasc);
}
void dqk51(const integrand& f, double a, double b, double& result, double& abserr, double& resabs,
           double& resasc) {
    kronrod_rule<25>(f, a, b, xgk51, wgk51, wg51, result, abserr, resabs, resasc);
}
void dqk61(const integrand& f, double a, double b, double& result, double& abserr, double& resabs,
           double& resasc) {
    kronrod_rule<30>(f, a, b, xgk61, wgk61, wg61, result, abserr, resabs, resasc);
}

void dqag(const integrand& f, double a, double b, double epsabs, double epsrel, int key, double& result,
          double& abserr, int& neval, int& ier, int limit, int lenw, int& last, int* iwork, double* work) {
    // Preset so that the early return below reports invalid input with zeroed outputs; dqage
    // overwrites it otherwise.
    ier = 6;
    neval = 0;
    last = 0;
    result = 0.0;
    abserr = 0.0;
    if (limit < 1 || lenw < 4 * limit) return;
    // Offsets of the second to fourth lists: with limit = 100 they start at work + 100, + 200 and
    // + 300, which is why lenw must reach 4 * limit.
    const int l1 = limit;
    const int l2 = limit + l1;
    const int l3 = limit + l2;
    dqage(f, a, b, epsabs, epsrel, key, limit, result, abserr, neval, ier, work, work + l1, work + l2, work + l3,
          iwork, last);
}

void dqage(const integrand& f, double a, double b, double epsabs, double epsrel, int key, int limit,
           double& result, double& abserr, int& neval, int& ier, double* alist_, double* blist_, double* rlist_,
           double* elist_, int* iord_, int& last) {
    const vec1<double> alist{alist_}, blist{blist_}, rlist{rlist_}, elist{elist_};
    const vec1<int> iord{iord_};

    const double epmach = machine_eps();
    const double uflow = machine_tiny();

    ier = 0;
    neval = 0;
    last = 0;
    result = 0.0;
    abserr = 0.0;
    alist(1) = a;
    blist(1) = b;
    rlist(1) = 0.0;
    elist(1) = 0.0;
    iord(1) = 0;
    // With no absolute tolerance, a relative one below about 50 units of round-off cannot be met,
    // so the call ends before f is evaluated.
    if (epsabs <= 0.0 && epsrel < std::max(50.0 * epmach, 0.5e-28)) {
        ier = 6;
        return;
    }

    int keyf = key;
    if (key <= 0) keyf = 1;
    if (key >= 7) keyf = 6;
    const rule_fn rule = rules[keyf - 1];

    // First approximation to the integral.
    double defabs = 0.0;
    double resabs = 0.0;
    // The last two arguments receive the rule's resabs and resasc, in that order, so here defabs
    // is the integral of |f| and resabs the deviation from the mean.
    rule(f, a, b, result, abserr, defabs, resabs);
    last = 1;
    rlist(1) = result;
    elist(1) = abserr;
    iord(1) = 1;

    double errbnd = std::max(epsabs, epsrel * std::fabs(result));
    // The estimate already sits at the rule's round-off floor yet exceeds the tolerance, so
    // halving would not help.
    if (abserr <= 50.0 * epmach * defabs && abserr > errbnd) ier = 2;
    // No room for a bisection: ier becomes 1 even if the first estimate meets the tolerance, and
    // replaces a 2 set just above.
    if (limit == 1) ier = 1;

    // An estimate equal to resabs is the capped value from the rule, so it is not accepted even
    // when within tolerance; an estimate of exactly zero is.
    const bool done_at_first = ier != 0 || (abserr <= errbnd && abserr != resabs) || abserr == 0.0;
    if (!done_at_first) {
        double errmax = abserr;
        int maxerr = 1;
        double area = result;
        double errsum = abserr;
        int nrmax = 1;
        int iroff1 = 0;
        int iroff2 = 0;

        for (last = 2; last <= limit; ++last) {
            // Bisect the subinterval with the largest error estimate.
            const double a1 = alist(maxerr);
            const double b1 = 0.5 * (alist(maxerr) + blist(maxerr));
            const double a2 = b1;
            const double b2 = blist(maxerr);
            double area1 = 0.0, error1 = 0.0, defab1 = 0.0;
            double area2 = 0.0, error2 = 0.0, defab2 = 0.0;
            // In the loop defab1 and defab2 receive the deviation from the mean; resabs is
            // overwritten and not used again.
            rule(f, a1, b1, area1, error1, resabs, defab1);
            rule(f, a2, b2, area2, error2, resabs, defab2);

            // Counts bisections for now; it is turned into evaluations at the end.
            neval = neval + 1;
            const double area12 = area1 + area2;
            const double erro12 = error1 + error2;
            // The running totals swap the parent's share for that of its halves, so rlist(maxerr)
            // must still hold the parent's value here.
            errsum = errsum + erro12 - errmax;
            area = area + area12 - rlist(maxerr);
            // Capped estimates say nothing about round-off, so both halves must have uncapped
            // ones. iroff1 counts halvings that barely change the integral and cut the error by no
            // more than 1%; iroff2 counts those, after the tenth subinterval, that raise the
            // error.
            if (defab1 != error1 && defab2 != error2) {
                if (std::fabs(rlist(maxerr) - area12) <= 1.0e-5 * std::fabs(area12) && erro12 >= 0.99 * errmax)
                    iroff1 = iroff1 + 1;
                if (last > 10 && erro12 > errmax) iroff2 = iroff2 + 1;
            }
            rlist(maxerr) = area1;
            rlist(last) = area2;
            errbnd = std::max(epsabs, epsrel * std::fabs(area));
            if (errsum > errbnd) {
                // Round-off error, too many subintervals, or a subinterval
                // too small to halve.
                if (iroff1 >= 6 || iroff2 >= 20) ier = 2;
                if (last == limit) ier = 1;
                if (std::max(std::fabs(a1), std::fabs(b2)) <= (1.0 + 100.0 * epmach) * (std::fabs(a2) + 1000.0 * uflow))
                    ier = 3;
            }
            // The half with the larger error keeps the number maxerr.
            if (error2 <= error1) {
                // alist(maxerr) already holds a1, and rlist was filled above for this arrangement.
                alist(last) = a2;
                blist(maxerr) = b1;
                blist(last) = b2;
                elist(maxerr) = error1;
                elist(last) = error2;
            } else {
                // blist(maxerr) already holds b2, but the two rlist values must be exchanged.
                alist(maxerr) = a2;
                alist(last) = a1;
                blist(last) = b1;
                rlist(maxerr) = area2;
                rlist(last) = area1;
                elist(maxerr) = error2;
                elist(last) = error1;
            }
            dqpsrt(limit, last, maxerr, errmax, elist_, iord_, nrmax);
            if (ier != 0 || errsum <= errbnd) break;
        }
        // A NaN errsum fails both comparisons that would end the loop, so last can run to limit +
        // 1; cutting it back keeps the sum within the filled elements.
        if (last > limit) last = limit;

        // Summed afresh from the pieces rather than taken from area, which carries the rounding of
        // each update.
        result = 0.0;
        for (int k = 1; k <= last; ++k) result = result + rlist(k);
        abserr = errsum;
    }

    // Each bisection applies the rule twice, after one first application: 3 bisections with key 2
    // give 21 * 7 = 147. The 15-point rule does not fit 10 * keyf + 1 and has its own line.
    if (keyf != 1) neval = (10 * keyf + 1) * (2 * neval + 1);
    if (keyf == 1) neval = 30 * neval + 15;
}

void dqpsrt(int limit, int last, int& maxerr, double& ermax, const double* elist_, int* iord_, int& nrmax) {
    const vec1<const double> elist{elist_};
    const vec1<int> iord{iord_};

    // dqage has put the larger error at 1 and the smaller at 2, so the order is known.
    if (last <= 2) {
        iord(1) = 1;
        iord(2) = 2;
    } else {
        // A subinterval with a larger error may have appeared above nrmax
        // (only when the caller descends the list, never with nrmax = 1).
        double errmax = elist(maxerr);
        // Moves maxerr up past entries with smaller errors, lowering nrmax with it.
        if (nrmax != 1) {
            const int ido = nrmax - 1;
            for (int i = 1; i <= ido; ++i) {
                const int isucc = iord(nrmax - 1);
                if (errmax <= elist(isucc)) break;
                iord(nrmax) = isucc;
                nrmax = nrmax - 1;
            }
        }
        // Only the first jupbn positions are kept in order.
        int jupbn = last;
        // Few bisections remain near the limit, so fewer candidates need ordering. With limit =
        // 10, last = 7 keeps 7 positions, last = 8 keeps 5 and last = 10 keeps 3.
        if (last > (limit / 2 + 2)) jupbn = limit + 3 - last;
        const double errmin = elist(last);
        const int jbnd = jupbn - 1;
        // Position nrmax, held by maxerr, counts as vacant, and larger entries shift up into it.
        // Example: order 1, 2, 3, maxerr = 1, last = 4, limit = 10 and errors 3, 5, 2, 1 give the
        // order 2, 1, 3, 4, so subinterval 2 is next.
        const int ibeg = nrmax + 1;

        // Insert errmax by traversing the list top-down.
        int i = ibeg;
        bool placed = false;
        for (; i <= jbnd; ++i) {
            const int isucc = iord(i);
            if (errmax >= elist(isucc)) {
                placed = true;
                break;
            }
            iord(i - 1) = isucc;
        }
        if (!placed) {
            // All entries scanned have larger errors, so the pair goes last; this relies on
            // elist(last) not exceeding elist(maxerr).
            iord(jbnd) = maxerr;
            iord(jupbn) = last;
        } else {
            // Insert errmin by traversing the list bottom-up.
            iord(i - 1) = maxerr;
            int k = jbnd;
            bool inserted = false;
            // Entries with errors no larger than errmin move down one place, from the bottom, so
            // none is overwritten before it is copied.
            for (int j = i; j <= jbnd; ++j) {
                const int isucc = iord(k);
                if (errmin < elist(isucc)) {
                    iord(k + 1) = last;
                    inserted = true;
                    break;
                }
                iord(k + 1) = isucc;
                k = k - 1;
            }
            // The scan reached the place of maxerr, so last goes directly after it.
            if (!inserted) iord(i) = last;
        }
    }
    maxerr = iord(nrmax);
    ermax = elist(maxerr);
}

}  // namespace quadpack_subst
