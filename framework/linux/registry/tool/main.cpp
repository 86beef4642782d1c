// vorn-reg: reads and writes the registry store from the command line (see reg_command.h).
#include <iostream>

#include "reg_command.h"

int main(int argc, char** argv) {
    return Vorn::Registry::RunRegCommand(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                                         std::cerr);
}
