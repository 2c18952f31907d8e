/*
 * A program of its own that hands its command line unchanged to ctl_main and exits with its
 * result.
 */
#include "kelmsim.h"

int main(int argc, char **argv) { return kelmsim::ctl_main(argc, argv); }
