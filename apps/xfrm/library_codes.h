// The library's error codes that the command-line host tells apart; each is also the id
// of the library's message for it.
#pragma once

#include <cstdint>

constexpr uint16_t kErrFileTooLarge = 33823;  // "Transform file too large"
constexpr uint16_t kErrCannotOpenFile = 33827; // "Unable to open requested file"
constexpr uint16_t kErrNoMatrix = 33830;      // "... does not have a matrix"
constexpr uint16_t kErrBadFileType = 33831;   // "Invalid file type": a refused header
