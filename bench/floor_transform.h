// The floor under the transform's cost: an asynchronous hardware Motion JPEG transform that does for each frame only
// what Media Foundation's contract and the driver make every such transform do. It asks for input and announces output
// with the protocol's events, hands each frame's bytes to the driver's decoder on the pipeline's Direct3D 11 device,
// lets a polling thread on a 7 ms wait wrap the decoded surface in a tracked video sample, and takes the surface back
// when the work queue reports that the sample was released. It has no framework under it, and checks no argument: its
// one client is the benchmark's host.
//
// For one client thread at a time, beside its own polling thread and Media Foundation's work queue.
#pragma once

#include <mftransform.h>

#include "examples/mjpeg_host/com.h"

namespace example {

ComPtr<IMFTransform> MakeFloorTransform();

}  // namespace example
