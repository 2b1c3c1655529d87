// The game program's entry: everything happens in run_program.
#include "tools/varnwick/program.h"

int main(int argc, char** argv) {
    return ostra::varnwick::run_program(argc, argv);
}
