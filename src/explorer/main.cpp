// quellmar-explorer: the explorer and maintenance functions on the command line.
#include <iostream>
#include <string>
#include <vector>

#include "explorer/explorer_cli.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int index = 1; index < argc; ++index) arguments.emplace_back(argv[index]);
    return quellmar::explorer::run_explorer(arguments, std::cout, std::cerr);
}
