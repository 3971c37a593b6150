/*
 * Passes the arguments to Run, whose result becomes the exit status.
 */
#include "cli/cli.h"

int main(int argc, char** argv) { return vexillor::cli::Run(argc, argv); }
