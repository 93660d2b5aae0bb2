// Times of the sparse direct solutions at the sizes of a 5-MW turbine model,
// on matrices with the block patterns of the structure's equations:
//  - symmetric positive definite: the constraint Schur complement of the
//    example model, 53 equations of 32 constraints, two constraints coupled
//    where they share a body;
//  - unsymmetric: the static equilibrium of nine bodies (tower of 20 elements,
//    three blades of 20 to 50 elements, five small bodies) with the 53
//    multipliers of the constraints, 6 unknowns per node, every body block
//    full and every constraint equation tied to one node of each of its two
//    bodies: about 650 to 1,200 unknowns.
// The analysis is timed alone, and the factorisation with solution on an
// analysis made once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "pardiso_layer.h"

namespace {

using namespace pardiso_layer;

// A matrix in one-based compressed rows, built from (row, column) -> value.
struct csr {
    int n = 0;
    std::vector<int> ia, ja;
    std::vector<double> a;
};

csr to_csr(int n, const std::map<std::pair<int, int>, double>& entries) {
    csr m;
    m.n = n;
    m.ia.assign(n + 1, 0);
    m.ia[0] = 1;
    for (const auto& [pos, v] : entries) {
        m.ja.push_back(pos.second);
        m.a.push_back(v);
        ++m.ia[pos.first];
    }
    for (int i = 1; i <= n; ++i) m.ia[i] += m.ia[i - 1];
    return m;
}

// Reproducible numbers in (-0.5, 0.5).
struct lcg {
    unsigned s = 2024u;
    double next() {
        s = s * 1664525u + 1013904223u;
        return static_cast<double>(s >> 8) / 16777216.0 - 0.5;
    }
};

// The constraints of the model: 32, of one or two equations (53 in all),
// constraint c joining body c % 8 + 1 (the child, bodies 1 to 8) to the body
// before it in the chain (body 0 is the tower).
constexpr int nconstraints = 32;
int equations_of(int c) { return c % 3 == 0 ? 1 : 2; }
int child_of(int c) { return c % 8 + 1; }
int parent_of(int c) { return child_of(c) - 1; }

// Schur complement of the constraint equations: the upper triangle, blocks
// of constraints that share a body filled, a dominant diagonal.
csr schur_complement() {
    std::vector<int> first(nconstraints + 1, 1);
    for (int c = 0; c < nconstraints; ++c) first[c + 1] = first[c] + equations_of(c);
    const int n = first[nconstraints] - 1;
    lcg r;
    std::map<std::pair<int, int>, double> e;
    std::vector<double> rowsum(n + 1, 0.0);
    for (int c = 0; c < nconstraints; ++c)
        for (int d = c; d < nconstraints; ++d) {
            const bool shared = c == d || child_of(c) == child_of(d) || child_of(c) == parent_of(d) ||
                                parent_of(c) == child_of(d) || parent_of(c) == parent_of(d);
            if (!shared) continue;
            for (int i = first[c]; i < first[c + 1]; ++i)
                for (int j = std::max(i, first[d]); j < first[d + 1]; ++j) {
                    const double v = i == j ? 0.0 : r.next();
                    e[{i, j}] = v;
                    rowsum[i] += std::abs(v);
                    rowsum[j] += std::abs(v);
                }
        }
    for (int i = 1; i <= n; ++i) e[{i, i}] = 1.0 + rowsum[i];
    return to_csr(n, e);
}

// The static system [K C; C^T 0]: nine full body blocks and the coupling of
// the constraint equations to one node of the parent and of the child.
csr static_system(int blade_elements) {
    const int nbodies = 9;
    std::vector<int> elements(nbodies, 3);
    elements[0] = 20;
    for (int b : {4, 6, 8}) elements[b] = blade_elements;
    std::vector<int> first(nbodies + 1, 1);
    for (int b = 0; b < nbodies; ++b) first[b + 1] = first[b] + 6 * (elements[b] + 1);
    const int nbody = first[nbodies] - 1;
    int neq = 0;
    for (int c = 0; c < nconstraints; ++c) neq += equations_of(c);
    const int n = nbody + neq;

    lcg r;
    std::map<std::pair<int, int>, double> e;
    for (int b = 0; b < nbodies; ++b) {
        const int lo = first[b], hi = first[b + 1];
        for (int i = lo; i < hi; ++i) {
            double sum = 0.0;
            for (int j = lo; j < hi; ++j)
                if (j != i) {
                    const double v = 0.1 * r.next();
                    e[{i, j}] = v;
                    sum += std::abs(v);
                }
            e[{i, i}] = 1.0 + sum;
        }
    }
    int row = nbody;
    for (int c = 0; c < nconstraints; ++c) {
        const int node = c / 8;  // the constraints of one body pair use distinct nodes
        const int child = first[child_of(c)] + 6 * node;
        const int parent = first[parent_of(c) + 1] - 6 * (node + 1);
        for (int q = 0; q < equations_of(c); ++q) {
            ++row;
            for (int dof = 0; dof < 6; ++dof) {
                const double vc = dof == (q + c) % 6 ? 1.0 : 0.05 * r.next();
                const double vp = -0.5 * vc;
                e[{row, child + dof}] = vc;
                e[{child + dof, row}] = vc;
                e[{row, parent + dof}] = vp;
                e[{parent + dof, row}] = vp;
            }
        }
    }
    return to_csr(n, e);
}

struct solver {
    pardiso_handle pt{};
    int iparm[iparm_size] = {};
    int mtype;
    std::vector<double> b, x;
    int error = 0;
    solver(int type, int n) : mtype(type), b(n), x(n) {
        pardisoinit(pt, mtype, iparm);
        iparm[26] = 1;
        for (int i = 0; i < n; ++i) b[i] = std::cos(0.3 * i);
    }
    void call(int phase, const csr& m) {
        pardiso(pt, 1, 1, mtype, phase, m.n, m.a.data(), m.ia.data(), m.ja.data(), nullptr, 1, iparm, 0, b.data(),
                x.data(), error);
    }
};

void report(benchmark::State& state, const csr& m, const solver& s) {
    state.counters["equations"] = m.n;
    state.counters["entries"] = static_cast<double>(m.a.size());
    state.counters["factor_entries"] = s.iparm[17];
    state.counters["error"] = s.error;
}

void BM_SchurComplementAnalysis(benchmark::State& state) {
    const csr m = schur_complement();
    solver s(mtype_real_spd, m.n);
    for (auto _ : state) s.call(phase_analysis, m);
    report(state, m, s);
}
BENCHMARK(BM_SchurComplementAnalysis)->Unit(benchmark::kMicrosecond);

void BM_SchurComplementFactoriseSolve(benchmark::State& state) {
    const csr m = schur_complement();
    solver s(mtype_real_spd, m.n);
    s.call(phase_analysis, m);
    s.iparm[26] = 0;
    for (auto _ : state) {
        s.call(phase_factorise_solve, m);
        benchmark::DoNotOptimize(s.x.data());
    }
    report(state, m, s);
}
BENCHMARK(BM_SchurComplementFactoriseSolve)->Unit(benchmark::kMicrosecond);

void BM_StaticSystemAnalysis(benchmark::State& state) {
    const csr m = static_system(static_cast<int>(state.range(0)));
    solver s(mtype_real_unsymmetric, m.n);
    for (auto _ : state) s.call(phase_analysis, m);
    report(state, m, s);
}
BENCHMARK(BM_StaticSystemAnalysis)->Arg(20)->Arg(35)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_StaticSystemFactoriseSolve(benchmark::State& state) {
    const csr m = static_system(static_cast<int>(state.range(0)));
    solver s(mtype_real_unsymmetric, m.n);
    s.call(phase_analysis, m);
    for (auto _ : state) {
        s.call(phase_factorise_solve, m);
        benchmark::DoNotOptimize(s.x.data());
    }
    report(state, m, s);
}
BENCHMARK(BM_StaticSystemFactoriseSolve)->Arg(20)->Arg(35)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
