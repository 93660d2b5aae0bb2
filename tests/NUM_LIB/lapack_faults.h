// Fault injection for the LAPACK routines whose failure paths ordinary input
// cannot reach. The test program carries its own dgeevx_, dgees_ and dgesvd_,
// which the dynamic linker binds before the LAPACK library's; they forward
// every call to LAPACK and, while a fault is armed, alter the result of the
// next call that is not a workspace query. Disarmed, they change nothing.
#pragma once

namespace lapack_faults {
struct geevx_fault {
    bool armed = false;
    int info = 0;                  // status to report instead of LAPACK's
    bool unpaired_last = false;    // give the last eigenvalue an imaginary part
};
struct gesvd_fault {
    bool armed = false;
    int info = 0;
};
struct gees_fault {
    bool armed = false;
    int info = 0;
};
extern geevx_fault geevx;
extern gesvd_fault gesvd;
extern gees_fault gees;

// Arms a fault for the lifetime of the guard and disarms it afterwards.
template <class F>
class scoped {
public:
    scoped(F& slot, F fault) : slot_(slot) {
        fault.armed = true;
        slot_ = fault;
    }
    ~scoped() { slot_ = F{}; }
    scoped(const scoped&) = delete;
    scoped& operator=(const scoped&) = delete;

private:
    F& slot_;
};
}  // namespace lapack_faults
