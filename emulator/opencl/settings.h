// What a test can change about the emulated OpenCL driver, beyond control.h. Any thread.
//
// In control.h an OpenCL call goes by its own name, and FailCall's result may be an OpenCL status (any other becomes
// CL_OUT_OF_RESOURCES). Live objects go by their types, such as "cl_mem", and "acquired image". Every build from
// source starts with one "clCreateProgramWithSource". Each Direct3D adapter has an OpenCL device of its own.
#pragma once

#include <cstdint>
#include <string>

#include "emulator/export.h"

namespace zev::emulator {

struct OpenCLSettings {
  std::string vendor = "Qorvane, Inc.";  // of the second platform; the first is always another maker's
  std::string version = "OpenCL 1.2 Emulated";
  std::string deviceName = "Emulated GPU";
  std::string extensions = "cl_khr_d3d11_sharing cl_khr_dx9_media_sharing cl_khr_image2d_from_buffer";
  uint32_t pitchAlignment = 64;  // in pixels, as the driver answers it
  bool computeLibrarySupportsDevice = true;
  // The sharing extensions list the Direct3D formats that they open, and "using a Direct3D 9 surface format not listed
  // here is an error". A maker's run-time may open every format, as the compute library always does.
  bool sharesEveryFormat = false;
};

// Both libraries share the settings, which Reset puts back.
ZEV_EMULATOR_API void SetOpenCLSettings(OpenCLSettings settings);
ZEV_EMULATOR_API OpenCLSettings GetOpenCLSettings();

}  // namespace zev::emulator
