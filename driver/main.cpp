// The command-line program tarvik2s: one argument, the model file.
#include "driver/tarvik2s_driver.h"

#ifndef TARVIK_NO_MAIN
int main(int argc, char** argv) { return tarvik2s_driver::run(argc, argv); }
#endif
