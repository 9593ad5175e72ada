// mjpeg_host PACKETS nv12|yuy2 d3d11|d3d9|own OUT [STEP]
//
// Plays a Motion JPEG video through Media Foundation's hardware decoder, and writes the visible part of each frame (or
// of every STEP-th) to OUT. It knows the platform's API and nothing of the DLL.
#include <windows.h>
#include <d3d11.h>
#include <d3d9.h>
#include <evr.h>
#include <mfapi.h>

#include <chrono>
#include <fstream>
#include <string>

#include "examples/common/packet_file.h"
#include "examples/mjpeg_host/device_manager.h"
#include "examples/mjpeg_host/hardware_decoder.h"
#include "examples/mjpeg_host/platform_threads.h"

namespace example {
namespace {

// A surface may be taller than its picture, and NV12's chroma begins below all of it.
UINT SurfaceHeight(IMFMediaBuffer* buffer) {
  // A buffer that answers to IMFDXGIBuffer lies in a Direct3D 11 texture; any other is taken to
  // hold a Direct3D 9 surface, and a failure there throws.
  ComPtr<IMFDXGIBuffer> dxgiBuffer;
  if (SUCCEEDED(buffer->QueryInterface(dxgiBuffer.GetAddressOf()))) {
    ComPtr<ID3D11Texture2D> texture;
    D3D11_TEXTURE2D_DESC description = {};
    CHECK(dxgiBuffer->GetResource(IID_PPV_ARGS(texture.GetAddressOf())));
    texture->GetDesc(&description);
    return description.Height;
  }
  ComPtr<IDirect3DSurface9> surface;
  D3DSURFACE_DESC description = {};
  CHECK(MFGetService(buffer, MR_BUFFER_SERVICE, IID_PPV_ARGS(surface.GetAddressOf())));
  CHECK(surface->GetDesc(&description));
  return description.Height;
}

void WriteFrame(IMFSample* sample, const VideoFormat& format, std::ostream& out) {
  ComPtr<IMFMediaBuffer> buffer;
  ComPtr<IMF2DBuffer> image;
  CHECK(sample->GetBufferByIndex(0, &buffer));
  CHECK(buffer.As(&image));
  const UINT surfaceHeight = SurfaceHeight(buffer.Get());

  BYTE* pixels = nullptr;
  LONG pitch = 0;
  // The pitch is the distance in bytes from one row to the next and may exceed the visible width,
  // so rows are written one at a time. The pointer is good only until Unlock2D.
  CHECK(image->Lock2D(&pixels, &pitch));
  const auto writeRows = [&](size_t first, size_t count, std::streamsize bytes) {
    for (size_t row = first; row < first + count; ++row)
      out.write(reinterpret_cast<char*>(pixels + row * pitch), bytes);
  };
  // Two neighbouring pixels share their chroma, so an odd width is rounded up: 5 pixels make 3
  // pairs, which take 6 bytes in a row of NV12 chroma and 12 in a row of YUY2.
  const UINT32 pixelPairs = (format.width + 1) / 2;
  if (format.outputSubtype == MFVideoFormat_NV12) {
    writeRows(0, format.height, format.width);
    // A picture of 1080 rows on a surface of 1088 has its 540 rows of chroma from row 1088 on, not
    // from row 1080.
    writeRows(surfaceHeight, (format.height + 1) / 2, 2 * pixelPairs);
  } else {
    writeRows(0, format.height, 4 * pixelPairs);
  }
  CHECK(image->Unlock2D());
}

void Play(const zev::PacketFile& video, const GUID& subtype, std::wstring_view api, std::ostream& out, size_t step) {
  const VideoFormat format = {video.width, video.height, video.rateNumerator, video.rateDenominator, subtype};
  // Any word but d3d11 and d3d9 gives a null manager, as "own" does.
  const ComPtr<IUnknown> manager = api == L"d3d11" ? MakeD3D11Manager() : api == L"d3d9" ? MakeD3D9Manager() : nullptr;
  HardwareDecoder decoder(format, manager.Get());

  size_t framesIn = 0;
  size_t framesOut = 0;
  const auto start = std::chrono::steady_clock::now();
  decoder.Decode(
      [&]() -> ComPtr<IMFSample> {
        // The null sample is what makes SendInput start the drain.
        if (framesIn == video.packets.size()) return nullptr;
        const size_t number = framesIn++;
        std::fprintf(stderr, "\rframe %zu of %zu", framesIn, video.packets.size());
        return MakeSample(video.packets[number], number, format);
      },
      [&](IMFSample* frame) {
        // Skipped frames are counted too: a step of 3 writes frames 0, 3 and 6. The step must not
        // be zero.
        if (framesOut++ % step == 0) WriteFrame(frame, format, out);
      });
  // The time covers the copying and writing of frames as well as decoding, but not the creation of
  // the decoder.
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;

  std::fputs("\n", stderr);
  std::printf("%zu frames in, %zu frames out, %.1f frames a second\n", framesIn, framesOut,
              framesOut / seconds.count());
  if (framesOut == 0) throw std::runtime_error("no frame could be decoded");
  // A stream stays failed after a bad write, so this one test also catches failures from earlier
  // frames.
  if (!out.flush()) throw std::runtime_error("the frames could not be written");
}

}  // namespace
}  // namespace example

int wmain(int argc, wchar_t** argv) try {
  if (argc < 5) throw std::runtime_error("usage: mjpeg_host PACKETS nv12|yuy2 d3d11|d3d9|own OUT [STEP]");
  const auto video = zev::PacketFile::Load(argv[1]);
  if (!video) throw std::runtime_error("the packets could not be read");
  // Anything other than yuy2 selects NV12.
  const GUID subtype = std::wstring_view(argv[2]) == L"yuy2" ? MFVideoFormat_YUY2 : MFVideoFormat_NV12;
  std::ofstream out(std::filesystem::path(argv[4]), std::ios::binary);

  CHECK_STEP("COM could not start", CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  CHECK_STEP("Media Foundation could not start", MFStartup(MF_VERSION));
  example::KeepPlatformThreadsUntilExit();
  // Play releases the decoder and the device manager before it returns, so they are gone when
  // MFShutdown runs. A STEP of 0 is raised to 1, and one that is not a number makes std::stoul
  // throw, which ends in the handler below.
  example::Play(*video, subtype, argv[3], out, argc > 5 ? std::max(std::stoul(argv[5]), 1ul) : 1);
  MFShutdown();
  CoUninitialize();
  return 0;
} catch (const std::exception& error) {
  std::fprintf(stderr, "error: %s\n", error.what());
  return 1;
}
