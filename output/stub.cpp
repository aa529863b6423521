// Placeholder until the sample loop lands.
#include "app/program.h"
#include "output/sample_output.h"
void run_output() {
    quit_requested = 1;
}
