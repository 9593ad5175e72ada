// Marks what the emulator's core DLL offers to the stand-in DLLs, tests and benchmarks.
#pragma once

#ifdef ZEV_EMULATOR_CORE
#define ZEV_EMULATOR_API __declspec(dllexport)
#else
#define ZEV_EMULATOR_API __declspec(dllimport)
#endif
