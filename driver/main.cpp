// The command-line program: one argument, the model file.
#ifndef TARVIK_NO_MAIN
int main(int, char**) { return 0; }
#endif
