// One-based element access to a caller's array, for the numerical routines
// whose loops count from 1 like their descriptions.
#pragma once

namespace numlib {

// Element i (1-based) of the array at p; a view only, p keeps the storage.
template <class T>
struct vec1 {
    T* p;
    T& operator()(int i) const { return p[i - 1]; }
};

}  // namespace numlib
