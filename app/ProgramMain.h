#pragma once
#include <cstdint>

// Runs one edition of the program: langOffset 0 for Japanese texts, 5000 for English texts.
int RunProgram(int argc, char** argv, int32_t langOffset);
