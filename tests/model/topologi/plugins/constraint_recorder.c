/* A constraint library for the tests of the user-library constraint set-up:
   it records every call of its init procedure (selector, argument 3, the
   node number (argument 6 of a body node, else argument 5), the address of argument 1, the user text) and counts the
   calls of its update procedure. */
#include <stdint.h>
#include <string.h>

#define MAX_CALLS 16

static int ncalls = 0;
static int32_t selectors[MAX_CALLS];
static double a3s[MAX_CALLS];
static double a5s[MAX_CALLS];
static const double* a4s[MAX_CALLS];
static int64_t* slots[MAX_CALLS];
static char user_text[257];
static int nupdates = 0;
static double last_time = 0.0;

void init(int64_t* slot, const int32_t* selector, const double* a3, const double* a4, const double* a5, double* a6,
          double* a7, const char* user, int64_t user_len) {
    (void)a7;
    if (ncalls < MAX_CALLS) {
        selectors[ncalls] = *selector;
        a3s[ncalls] = *a3;
        a5s[ncalls] = *selector > 0 ? *a6 : *a5; /* the node number, or nesys */
        a4s[ncalls] = a4;
        slots[ncalls] = slot;
        ++ncalls;
    }
    if (user_len > 256) user_len = 256;
    memcpy(user_text, user, (size_t)user_len);
    user_text[user_len] = 0;
}

void update(int64_t* slot, const double* time) {
    (void)slot;
    ++nupdates;
    last_time = *time;
}

/* The record, read back by the tests. */
int recorded_calls(int32_t* sel, double* a3, double* a5, const double** a4, int64_t** slot) {
    for (int i = 0; i < ncalls; ++i) {
        sel[i] = selectors[i];
        a3[i] = a3s[i];
        a5[i] = a5s[i];
        a4[i] = a4s[i];
        slot[i] = slots[i];
    }
    return ncalls;
}
const char* recorded_user(void) { return user_text; }
int recorded_updates(double* time) {
    *time = last_time;
    return nupdates;
}
void recorder_reset(void) {
    ncalls = 0;
    nupdates = 0;
}
