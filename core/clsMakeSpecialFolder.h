// The folders the program keeps its own files in, below the user's special folders.
#pragma once

#include <string>

// The user's home folder followed by "/": the first data folder of a new configuration.
std::string GetHomeFolderPath();
