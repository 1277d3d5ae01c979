// The executable's entry. It ends without running the destructors of shared
// state, because detached connection and job threads may still use it.
#include <cstdio>
#include <cstdlib>

#include "web/program.hpp"

int main(int argc, char** argv) {
    const int status = quellmar::web::program_main(argc, argv);
    std::fflush(nullptr);
    std::_Exit(status);
}
