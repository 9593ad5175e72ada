#include "support/numbered_frames.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "base/math.h"
#include "emulator/control.h"
#include "mft/media_buffer.h"
#include "support/bit_writer.h"

namespace zev::test {
namespace {

constexpr int kFirstShade = 1;  // so that no frame has the shade of an unwritten surface
static_assert(kFirstShade + kShadeCount <= emulator::kUnwrittenByte);

Bytes Segment(uint8_t marker, const Bytes& body) {
  return Join({{0xFF, marker}, BitWriter().Bits(16, body.size() + 2).Data(), body});
}

// T.81 F.1.2: the first block holds the shade as its DC value, and all others repeat it.
Bytes FlatScan(int shade, int blocks) {
  const int difference = shade - 128;
  const int category = std::bit_width(static_cast<unsigned>(std::abs(difference)));
  BitWriter bits;
  bits.Bits(4, category).Bits(category, difference < 0 ? difference - 1 : difference).Code("0");
  for (int block = 1; block < blocks; ++block) bits.Code("0000 0");
  while (bits.BitCount() % 8 != 0) bits.Flag(true);
  return bits.Data();
}

}  // namespace

std::vector<uint8_t> NumberedJpeg(int number, ZEVSize size) {
  const Bytes frame = BitWriter().Bits(8, 8).Bits(16, size.height).Bits(16, size.width).Bits(32, 0x01011100).Data();
  // A DC category is its own four-bit code; the only AC code is "end of block".
  const Bytes dcTable = {0x00, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7};
  const Bytes acTable = {0x10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Bytes jpeg = Join({{0xFF, 0xD8},
                     Segment(0xDB, Join({{0}, Bytes(64, 8)})),
                     Segment(0xC0, frame),
                     Segment(0xC4, Join({dcTable, acTable})),
                     Segment(0xDA, {1, 1, 0x00, 0, 63, 0})});
  for (const uint8_t byte :
       FlatScan(kFirstShade + number % kShadeCount, CeilDiv(size.width, 8) * CeilDiv(size.height, 8))) {
    jpeg.push_back(byte);
    if (byte == 0xFF) jpeg.push_back(0);
  }
  return Join({jpeg, {0xFF, 0xD9}});
}

ComPtr<IMFSample> MakeSample(std::span<const uint8_t> bytes, int number) {
  ComPtr<IMFSample> sample;
  ComPtr<IMFMediaBuffer> buffer;
  if (FAILED(MFCreateSample(&sample)) || FAILED(MFCreateMemoryBuffer(bytes.size(), &buffer))) return nullptr;
  std::memcpy(MediaBufferLock(buffer.Get()).Data(), bytes.data(), bytes.size());
  buffer->SetCurrentLength(bytes.size());
  sample->AddBuffer(buffer.Get());
  sample->SetSampleTime(number * kFrameDuration);
  sample->SetSampleDuration(kFrameDuration);
  return sample;
}

ComPtr<IMFSample> NumberedFrame(int number, ZEVSize size) { return MakeSample(NumberedJpeg(number, size), number); }

ComPtr<IMFSample> TwoFieldFrame(int number, ZEVSize size) {
  const Bytes field = NumberedJpeg(number, {size.width, size.height / 2});
  return MakeSample(Join({field, field}), number);
}

ComPtr<IMFSample> DamagedFrame(int number, ZEVSize size) {
  const Bytes whole = NumberedJpeg(number, size);
  return MakeSample({whole.data(), whole.size() / 2}, number);
}

ComPtr<IUnknown> SurfaceOf(IMFSample* sample) {
  ComPtr<IMFMediaBuffer> buffer;
  if (FAILED(sample->GetBufferByIndex(0, &buffer))) return nullptr;
  if (const BufferTexture texture = GetBufferTexture(buffer.Get()); texture.pTexture != nullptr)
    return texture.pTexture;
  ComPtr<IDirect3DSurface9> surface;
  GetBufferSurface(buffer.Get(), &surface);
  return surface;
}

ComPtr<IUnknown> DeviceOf(IMFSample* sample) {
  const ComPtr<IUnknown> surface = SurfaceOf(sample);
  if (const ZEVCOMInterfacePtr_T<ID3D11Texture2D> texture(surface); texture != nullptr) {
    ComPtr<ID3D11Device> device;
    texture->GetDevice(&device);
    return device;
  }
  ComPtr<IDirect3DDevice9> device;
  if (const ZEVCOMInterfacePtr_T<IDirect3DSurface9> plain(surface); plain != nullptr) plain->GetDevice(&device);
  return device;
}

std::optional<int> NumberInPixels(IMFSample* sample, ZEVSize size) {
  const std::optional<emulator::SurfaceMemory> memory = emulator::MemoryOf(SurfaceOf(sample).Get());
  if (!memory) return std::nullopt;
  const emulator::Plane& luma = memory->planes[0];
  if (std::cmp_less(luma.width, size.width) || std::cmp_less(luma.height, size.height)) return std::nullopt;

  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      if (luma.data[y * luma.pitch + x * luma.elementSize] != luma.data[0]) return std::nullopt;
    }
  }
  return luma.data[0] - kFirstShade;
}

}  // namespace zev::test
