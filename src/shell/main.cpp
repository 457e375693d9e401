#include "shell/run.hpp"

int main(int argc, char** argv) { return varuno::shell::program_main(argc, argv); }
