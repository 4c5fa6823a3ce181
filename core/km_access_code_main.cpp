// km-access-code: stores the access code of the service entrance as a salted hash.
//   km-access-code FILE      reads the code from the first line of standard input
// FILE is created (or replaced) with mode 0600. scripts/set-access-code asks for the code and
// names the file of each edition.
#include <cstdio>
#include <iostream>
#include <string>

#include "core/AccessCode.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: km-access-code FILE  (the code on standard input)\n");
        return 2;
    }
    std::string code;
    std::getline(std::cin, code);
    if (!code.empty() && code.back() == '\r') code.pop_back();
    std::string error;
    if (!accesscode::WriteFile(argv[1], code, error)) {
        std::fprintf(stderr, "km-access-code: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
