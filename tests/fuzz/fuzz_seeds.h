// Seed inputs of a fuzz target for the mutation driver: each target defines
// FuzzSeeds (valid files of its format, built in code).
#pragma once

#include <cstdint>
#include <vector>

void FuzzSeeds(std::vector<std::vector<uint8_t>> &seeds);
