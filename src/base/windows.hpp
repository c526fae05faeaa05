// <windows.h> without its min/max macros and its rarely used parts (Winsock 1 among them, so
// <winsock2.h> may follow), for every file that calls Windows itself.
#pragma once
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif
