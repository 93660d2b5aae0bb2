// The numerical library's one process-wide error code and the routines that
// read and set it. Every routine of the library reports its outcome here;
// callers read it with IERCD right after the call.
#pragma once

extern "C" {
// 0 when the process starts; written only by the numerical routines and ERSET.
extern int imsl_error_transfer_;
}

namespace imsl {
// IERCD: the current error code (not reset).
int iercd();
// ERSET: reads none of its arguments, writes its one line to standard output
// and sets the error code to 1.
void erset(int& iersvr, int& ipact, int& isact);
}  // namespace imsl
