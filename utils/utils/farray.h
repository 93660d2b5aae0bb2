// Arrays of the code base: column-major, each dimension with its own lower
// bound (1 unless given), an allocated/unallocated state, and raw storage for
// LAPACK and BLAS.
//
//   farray<double, 2> a;            // unallocated
//   a.allocate(3, 4);               // a(1..3, 1..4), zero-filled
//   a.allocate(bnd{0, 2}, 4);       // a(0..2, 1..4)
//   a(2, 3) = 1.0;  a.data();       // column-major storage
//   fixed_array<double, 3, 3> r;    // 3x3 matrix over fixed storage, r(1..3, 1..3)
//
// Indices are checked against the bounds when TARVIK_CHECK_BOUNDS is defined
// (the test build defines it); a violation prints the index and aborts.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

// Lower and upper bound of one dimension, both inclusive.
struct bnd {
    int lo = 1;
    int hi = 0;
};

namespace farray_detail {
[[noreturn]] inline void bounds_fail(const char* what, int dim, long idx, long lo, long hi) {
    std::fprintf(stderr, "array %s: dimension %d index %ld outside %ld:%ld\n", what, dim, idx, lo, hi);
    std::abort();
}
inline bnd to_bnd(bnd b) { return b; }
inline bnd to_bnd(int n) { return bnd{1, n}; }
inline bnd to_bnd(long n) { return bnd{1, static_cast<int>(n)}; }
inline bnd to_bnd(std::size_t n) { return bnd{1, static_cast<int>(n)}; }
}  // namespace farray_detail

template <class T, int R>
class farray {
    static_assert(R >= 1 && R <= 7, "rank 1 to 7");

public:
    using value_type = T;
    static constexpr int rank = R;

    farray() = default;
    farray(const farray&) = default;
    farray(farray&& o) noexcept { swap(o); }
    farray& operator=(const farray&) = default;
    farray& operator=(farray&& o) noexcept {
        if (this != &o) {
            farray tmp;
            tmp.swap(o);
            swap(tmp);
        }
        return *this;
    }

    // Allocate with the given extents or bounds (int n means 1..n); contents
    // are value-initialised. Allocating an allocated array replaces it.
    template <class... D>
    void allocate(D... dims) {
        static_assert(sizeof...(D) == R, "one extent or bnd per dimension");
        std::array<bnd, R> b{farray_detail::to_bnd(dims)...};
        allocate_bounds(b);
    }
    void allocate_bounds(const std::array<bnd, R>& b) {
        std::size_t n = 1;
        for (int d = 0; d < R; ++d) {
            lb_[d] = b[d].lo;
            // In 64 bits: bounds at the ends of the integer range must not
            // overflow (an upper bound far below the lower one is empty).
            const long long extent = static_cast<long long>(b[d].hi) - b[d].lo + 1;
            ext_[d] = static_cast<int>(std::clamp<long long>(extent, 0, std::numeric_limits<int>::max()));
            n *= static_cast<std::size_t>(ext_[d]);
        }
        stride_[0] = 1;
        for (int d = 1; d < R; ++d) stride_[d] = stride_[d - 1] * static_cast<std::size_t>(ext_[d - 1]);
        v_.assign(n, T{});
        alloc_ = true;
    }
    void deallocate() {
        std::vector<T>().swap(v_);
        lb_.fill(1);
        ext_.fill(0);
        stride_.fill(0);
        alloc_ = false;
    }
    bool allocated() const { return alloc_; }

    // Rank 1: new upper bound, keeping the contents (the inc_ helpers grow by one).
    void grow(int new_hi) {
        static_assert(R == 1, "grow is for one-dimensional arrays");
        if (!alloc_) {
            allocate(bnd{1, new_hi});
            return;
        }
        int n = std::max(0, new_hi - lb_[0] + 1);
        v_.resize(static_cast<std::size_t>(n));
        ext_[0] = n;
        alloc_ = true;
    }
    void push_back(const T& x) {
        static_assert(R == 1, "push_back is for one-dimensional arrays");
        grow(ubound(1) + 1);
        v_.back() = x;
    }

    // Dimension queries, dim counted from 1.
    int size(int dim) const { return ext_[dim - 1]; }
    int size() const { return static_cast<int>(v_.size()); }
    int lbound(int dim) const { return lb_[dim - 1]; }
    int ubound(int dim) const { return lb_[dim - 1] + ext_[dim - 1] - 1; }
    bool empty() const { return v_.empty(); }

    template <class... I>
    T& operator()(I... idx) {
        static_assert(sizeof...(I) == R, "one index per dimension");
        return v_[offset(static_cast<long>(idx)...)];
    }
    template <class... I>
    const T& operator()(I... idx) const {
        static_assert(sizeof...(I) == R, "one index per dimension");
        return v_[offset(static_cast<long>(idx)...)];
    }

    T* data() { return v_.data(); }
    const T* data() const { return v_.data(); }
    // Address of one element, for handing a column or a sub-array to LAPACK.
    template <class... I>
    T* ptr(I... idx) { return &(*this)(idx...); }
    template <class... I>
    const T* ptr(I... idx) const { return &(*this)(idx...); }

    auto begin() { return v_.begin(); }
    auto end() { return v_.end(); }
    auto begin() const { return v_.begin(); }
    auto end() const { return v_.end(); }

    void fill(const T& x) { std::fill(v_.begin(), v_.end(), x); }
    farray& operator=(const T& x) {
        fill(x);
        return *this;
    }
    // Same shape (extents) as another array, whatever its bounds.
    template <class U>
    bool same_shape(const farray<U, R>& o) const {
        for (int d = 1; d <= R; ++d)
            if (size(d) != o.size(d)) return false;
        return true;
    }

    void swap(farray& o) noexcept {
        v_.swap(o.v_);
        std::swap(lb_, o.lb_);
        std::swap(ext_, o.ext_);
        std::swap(stride_, o.stride_);
        std::swap(alloc_, o.alloc_);
    }

private:
    template <class... I>
    std::size_t offset(I... idx) const {
        const long ix[R] = {idx...};
#ifdef TARVIK_CHECK_BOUNDS
        if (!alloc_) farray_detail::bounds_fail("not allocated", 0, 0, 0, -1);
        for (int d = 0; d < R; ++d)
            if (ix[d] < lb_[d] || ix[d] > lb_[d] + ext_[d] - 1)
                farray_detail::bounds_fail("out of bounds", d + 1, ix[d], lb_[d], lb_[d] + ext_[d] - 1);
#endif
        std::size_t o = 0;
        for (int d = 0; d < R; ++d) o += static_cast<std::size_t>(ix[d] - lb_[d]) * stride_[d];
        return o;
    }

    std::vector<T> v_;
    static constexpr std::array<int, R> ones() {
        std::array<int, R> a{};
        a.fill(1);
        return a;
    }
    std::array<int, R> lb_ = ones();
    std::array<int, R> ext_{};
    std::array<std::size_t, R> stride_{};
    bool alloc_ = false;
};

// Small fixed shapes (3-vectors, 3x3 and 6x6 matrices) with the interface of
// farray over fixed storage: lower bounds 1, column-major, always allocated.
template <class T, int... N>
class fixed_array {
    static constexpr int R = sizeof...(N);
    static constexpr int ext_[R] = {N...};
    static constexpr std::size_t count = (static_cast<std::size_t>(N) * ...);

public:
    using value_type = T;
    static constexpr int rank = R;

    fixed_array() = default;
    fixed_array(std::initializer_list<T> l) {
        std::size_t i = 0;
        for (const T& x : l) {
            if (i < count) v_[i++] = x;
        }
    }

    static constexpr bool allocated() { return true; }
    static constexpr int size(int dim) { return ext_[dim - 1]; }
    static constexpr int size() { return static_cast<int>(count); }
    static constexpr int lbound(int) { return 1; }
    static constexpr int ubound(int dim) { return ext_[dim - 1]; }

    template <class... I>
    T& operator()(I... idx) {
        static_assert(sizeof...(I) == R, "one index per dimension");
        return v_[offset(static_cast<long>(idx)...)];
    }
    template <class... I>
    const T& operator()(I... idx) const {
        static_assert(sizeof...(I) == R, "one index per dimension");
        return v_[offset(static_cast<long>(idx)...)];
    }
    T* data() { return v_.data(); }
    const T* data() const { return v_.data(); }
    auto begin() { return v_.begin(); }
    auto end() { return v_.end(); }
    auto begin() const { return v_.begin(); }
    auto end() const { return v_.end(); }
    void fill(const T& x) { v_.fill(x); }
    fixed_array& operator=(const T& x) {
        v_.fill(x);
        return *this;
    }
    bool operator==(const fixed_array&) const = default;

private:
    template <class... I>
    static std::size_t offset(I... idx) {
        const long ix[R] = {idx...};
        std::size_t o = 0, stride = 1;
        for (int d = 0; d < R; ++d) {
#ifdef TARVIK_CHECK_BOUNDS
            if (ix[d] < 1 || ix[d] > ext_[d]) farray_detail::bounds_fail("out of bounds", d + 1, ix[d], 1, ext_[d]);
#endif
            o += static_cast<std::size_t>(ix[d] - 1) * stride;
            stride *= static_cast<std::size_t>(ext_[d]);
        }
        return o;
    }
    std::array<T, count> v_{};
};

using vec3 = fixed_array<double, 3>;
using mat33 = fixed_array<double, 3, 3>;
using mat66 = fixed_array<double, 6, 6>;
