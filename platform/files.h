// Open files by 16-bit handle: the platform layer's stand-in for the desktop system's file
// calls, used where the library's interface passes a file as a small integer.
#pragma once

#include <cstdint>

using FileHandle = uint16_t; // 0 = none

// Open modes: one access mode, optionally with FileCreate (create or empty the file).
enum : uint16_t {
    FileRead = 0x0000,
    FileWrite = 0x0001,
    FileReadWrite = 0x0002,
    FileCreate = 0x1000,
};

// Seek origins.
enum : uint16_t { SeekStart = 0, SeekCurrent = 1, SeekEnd = 2 };

// Opens path in mode; the handle, or 0 when the file cannot be opened (or no handle is
// free).
FileHandle OpenFileHandle(const char *path, uint16_t mode);
// Bytes read or written (fewer at the end of the file), or -1 for a bad handle or an I/O
// error.
int32_t ReadFileHandle(FileHandle file, void *buffer, uint32_t count);
int32_t WriteFileHandle(FileHandle file, const void *data, uint32_t count);
// Moves the position; the new position from the start, or -1.
int32_t SeekFileHandle(FileHandle file, int32_t offset, uint16_t origin);
// Closes the file; false for a handle that is not open. The handle becomes free.
bool CloseFileHandle(FileHandle file);
