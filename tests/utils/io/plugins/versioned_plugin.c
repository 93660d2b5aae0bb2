/* A user library that reports its version (a zero-terminated text) and
   offers one procedure. */
void get_version(char* buffer) {
    const char text[] = "v9.8.7";
    for (int i = 0; i < 7; ++i) buffer[i] = text[i];
}

int plugin_add(int a, int b) { return a + b; }
