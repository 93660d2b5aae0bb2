/* A single-precision library for the tests of the user-library interface.
   "echo" returns the values it is handed: value i for i below both counts;
   returned values beyond the values handed in are not written. Built with
   WITH_INIT_MESSAGE it also has "echo_init" (which records the init string
   and asks the host for the handle of the library named "echo") and
   "echo_message". The probe functions report what the calls received. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#define MAXV 32

static int calls = 0;
static int last_nout = -99, last_nin = -99;
static float last_out[MAXV];
static float before_in[MAXV];

void echo(int32_t nout, float* out, int32_t nin, float* in) {
    ++calls;
    last_nout = nout;
    last_nin = nin;
    for (int i = 0; i < nout && i < MAXV; ++i) last_out[i] = out[i];
    for (int i = 0; i < nin && i < MAXV; ++i) before_in[i] = in[i];
    for (int i = 0; i < nin && i < nout; ++i) in[i] = out[i];
}

int probe_calls(void) { return calls; }
int probe_last(int32_t* nout, int32_t* nin, float* out, float* in_before) {
    *nout = last_nout;
    *nin = last_nin;
    for (int i = 0; i < MAXV; ++i) {
        out[i] = last_out[i];
        in_before[i] = before_in[i];
    }
    return calls;
}
void probe_reset(void) {
    calls = 0;
    last_nout = last_nin = -99;
    memset(last_out, 0, sizeof last_out);
    memset(before_in, 0, sizeof before_in);
}

#ifdef WITH_INIT_MESSAGE
extern void get_dll_handle(const char* name, int64_t* handle);

static char init_text[300];
static int64_t init_length = -1;
static int init_nul = 0;
static int init_calls = 0;
static int64_t own_handle = -1;
static int message_mode = 0;

void echo_init(const char* text, int64_t length) {
    ++init_calls;
    init_length = length;
    memset(init_text, 0, sizeof init_text);
    if (length > 0 && length < (int64_t)sizeof init_text) memcpy(init_text, text, (size_t)length);
    init_nul = length >= 0 && text[length] == '\0';
    char name[128];
    memset(name, ' ', sizeof name);
    memcpy(name, "echo", 4);
    get_dll_handle(name, &own_handle);
}

/* mode 0: "echo call <n>" ended by NULs; 1: a single character; 2: all NULs. */
void echo_message(char* text, int64_t length) {
    memset(text, 0, (size_t)length);
    if (message_mode == 0)
        snprintf(text, (size_t)length, "echo call %d", calls);
    else if (message_mode == 1)
        text[0] = 'x';
}

int probe_init(char* text, int* nul, int64_t* handle) {
    memcpy(text, init_text, sizeof init_text);
    *nul = init_nul;
    *handle = own_handle;
    return (int)init_length;
}
int probe_init_calls(void) { return init_calls; }
void probe_reset_init(void) {
    init_calls = 0;
    init_length = -1;
    init_nul = 0;
    own_handle = -1;
    message_mode = 0;
}
void probe_message_mode(int mode) { message_mode = mode; }
#endif
