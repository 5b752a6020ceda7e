#pragma once
// The basic types of the interface the program is written against.

#include <cstdint>

using BOOL = int;
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using UINT = unsigned int;
using DWORD = std::uint32_t;
using UINT_PTR = std::uintptr_t;
using LPCTSTR = const char*;

// A window's handle: opaque, what it stands for is the platform's own.
struct HWND__;
using HWND = HWND__*;
