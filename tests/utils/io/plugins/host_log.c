/* A host program's log entry: prints what it receives on standard error. */
#include <stdio.h>

void extern_write_log(const char* message, const int* length, const char* name, const unsigned char* error_flag,
                      const unsigned char* warning_flag) {
    int n = *length < 0 ? 0 : *length;
    int k = 0;
    while (k < 50 && name[k] != '\0') ++k;
    fprintf(stderr, "host got [%.*s] [%.*s] E%u W%u\n", k, name, n, message, (unsigned)*error_flag,
            (unsigned)*warning_flag);
    fflush(stderr);
}
