#pragma once

#include <cstdint>

// Reads the value of the interval switch: leading white space, one optional
// sign, then decimal digits up to the first other character; no digits give
// 0. A value outside the signed 32-bit range saturates at its nearer end.
std::int32_t parseIntervalValue(const char* text);
