/*
 * Carries out the context's calls on textures and queries. Apart from GetDevice, a call opens a
 * Visit, turns the interface pointers into objects of this device, checks the arguments and only
 * then acts. Map and Unmap lock and unlock a slice for the CPU, while copies and updates go to the
 * device's copy queue, which Flush finishes. End arms a query and GetData polls it. Calls that
 * return nothing can only report misuse and leave without acting.
 */
#include "emulator/d3d11/context.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>

#include "emulator/d3d11/query.h"
#include "emulator/d3d11/texture.h"

namespace zev::emulator {
namespace {

// A dynamic texture can be mapped for discarding writes and nothing else. Otherwise the CPU access
// flags decide, so a texture without them allows no type, and reading and writing together needs
// both flags.
bool MayMap(const D3D11_TEXTURE2D_DESC& texture, D3D11_MAP type) {
  if (texture.Usage == D3D11_USAGE_DYNAMIC) return type == D3D11_MAP_WRITE_DISCARD;
  const bool readable = (texture.CPUAccessFlags & D3D11_CPU_ACCESS_READ) != 0;
  const bool writable = (texture.CPUAccessFlags & D3D11_CPU_ACCESS_WRITE) != 0;
  switch (type) {
    case D3D11_MAP_READ: return readable;
    case D3D11_MAP_WRITE: return writable;
    case D3D11_MAP_READ_WRITE: return readable && writable;
    default: return false;
  }
}

// Values that would wrap are out of bounds for any texture, and stay so.
LONG Coordinate(UINT value) { return static_cast<LONG>(std::min<UINT>(value, 1U << 24)); }

// The region of a box, or else of the whole texture. Null after misuse.
std::optional<RECT> RegionOf(std::string_view call, const Texture11& texture, const D3D11_BOX* box) {
  // Without a box the rectangle comes from the texture itself, so there is nothing to check.
  if (box == nullptr) return texture.Bounds();
  if (box->front != 0 || box->back != 1) {
    Misuse(call, "a depth that a 2D texture does not have");
    return std::nullopt;
  }
  // Neither the order of the edges nor the texture's bounds are checked here; UpdateSubresource,
  // for one, has CheckAccess do that before it uses the rectangle.
  return RECT{Coordinate(box->left), Coordinate(box->top), Coordinate(box->right), Coordinate(box->bottom)};
}

// A video format's region starts and ends between the pixels that share their chroma.
HRESULT CheckBlocks(std::string_view call, const Texture11& texture, const RECT& rect) {
  const Format& format = *texture.Shape().format;
  // With a block of 2, an edge at 101 leaves a remainder of 1 and is refused, while 100 passes. A
  // block of 1 never splits.
  const auto splits = [](LONG value, uint32_t block) { return value % static_cast<LONG>(block) != 0; };
  if (splits(rect.left, format.BlockWidth()) || splits(rect.right, format.BlockWidth()) ||
      splits(rect.top, format.BlockHeight()) || splits(rect.bottom, format.BlockHeight())) {
    return Misuse(call, "a region that splits pixels which share their chroma");
  }
  return S_OK;
}

// A copy writes into default and staging textures only, UpdateSubresource into default ones: a dynamic texture is
// the CPU's to write.
HRESULT CheckUsage(std::string_view call, const Texture11& texture, std::initializer_list<D3D11_USAGE> writable) {
  if (std::ranges::find(writable, texture.Description().Usage) != writable.end()) return S_OK;
  return Misuse(call, "a texture of a usage that it cannot write into");
}

HRESULT CopyRegion(std::string_view call, const Texture11& to, UINT toSlice, UINT x, UINT y, const Texture11& from,
                   UINT fromSlice, const RECT& rect) {
  // The formats need not be equal, only of one family.
  if (to.Shape().format->family != from.Shape().format->family) return Misuse(call, "formats that do not match");
  ZEV_RETURN_IF_FAILED(CheckUsage(call, to, {D3D11_USAGE_DEFAULT, D3D11_USAGE_STAGING}));
  // The target takes its size from the source, so this copy never scales: columns 8 to 40 copied
  // to x = 16 land in 16 to 48. Coordinate limits both terms, so the sums cannot overflow.
  const RECT toRect = {Coordinate(x), Coordinate(y), Coordinate(x) + rect.right - rect.left,
                       Coordinate(y) + rect.bottom - rect.top};
  ZEV_RETURN_IF_FAILED(CheckBlocks(call, from, rect));
  // The target needs its own check, because an even source box can still be sent to an odd x or y.
  ZEV_RETURN_IF_FAILED(CheckBlocks(call, to, toRect));
  return to.CopyFrom(call, toSlice, toRect, from, fromSlice, rect);
}

// The bytes of each plane of a region, plane after plane, each row `rowPitch` from the one before.
std::shared_ptr<Storage> Snapshot(const Texture11& texture, const RECT& rect, const uint8_t* data, UINT rowPitch) {
  // Takes a copy sized to the region, not to the texture, because the caller may free or reuse its
  // memory as soon as UpdateSubresource returns, which can be before the queued copy runs.
  const StorageDescription description = {.format = texture.Shape().format,
                                          .width = static_cast<uint32_t>(rect.right - rect.left),
                                          .height = static_cast<uint32_t>(rect.bottom - rect.top)};
  std::shared_ptr<Storage> snapshot;
  // After a failure the null result makes the caller queue nothing.
  if (FAILED(Storage::Allocate("ID3D11DeviceContext::UpdateSubresource", description,
                               {Runtime::Direct3D11, texture.Owner().Hardware().luid}, snapshot))) {
    return nullptr;
  }
  // `data` runs on across the planes. For a semi-planar region of 64 by 32 with one byte per pixel
  // and a `rowPitch` of 64, the first plane uses 32 rows, and chroma starts at byte 2048 with 16
  // rows of 32 two-byte elements.
  for (const Plane& plane : snapshot->Planes(0)) {
    for (uint32_t row = 0; row < plane.height; ++row, data += rowPitch) {
      std::memcpy(plane.data + size_t{row} * plane.pitch, data, size_t{plane.width} * plane.elementSize);
    }
  }
  return snapshot;
}

}  // namespace

Context11::Visit::Visit(Context11& context, std::string_view call) : m_context(context) {
  // The count goes up even when the device is protected, to match the destructor. It does not know
  // threads apart, so a method that holds a visit must not call another one that opens its own: on
  // an unprotected device that would be reported as a second thread. Misuse is reported here, but
  // the call itself goes on.
  if (m_context.m_visitors++ != 0 && !m_context.m_device.IsMultithreadProtected()) {
    Misuse(call, "two threads in a context that is not multithread protected");
  }
}

void Context11::GetDevice(ID3D11Device** device) {
  Note("ID3D11DeviceContext::GetDevice");
  HandOut(&m_device, device);
}

HRESULT Context11::Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT flags,
                       D3D11_MAPPED_SUBRESOURCE* mapped) {
  constexpr auto kCall = "ID3D11DeviceContext::Map";
  const Visit visit(*this, kCall);
  ZEV_RETURN_IF_FAILED(ClearOut(kCall, mapped));
  ZEV_RETURN_IF_FAILED(m_device.EnterWork(kCall, {{"subresource", subresource}, {"type", type}, {"flags", flags}}));
  auto* texture = ResolveChild<Texture11>(kCall, m_device, resource);
  if (texture == nullptr) return E_INVALIDARG;
  if (!MayMap(texture->Description(), type)) return Misuse(kCall, "an access that the texture does not allow");
  // This comes after the other checks, so a call refused by them leaves no slice locked. It also
  // waits for the device's queued copies, so the CPU sees their results.
  ZEV_RETURN_IF_FAILED(texture->LockSlice(kCall, subresource));

  // The span covers the whole slice, so the pointer reaches every plane and the last field gets
  // the size of all of them together.
  const std::span<uint8_t> bytes = texture->Memory()->Bytes(subresource);
  // The old pixels are really overwritten, so a client that counts on them after a discard gets
  // the filler instead.
  if (type == D3D11_MAP_WRITE_DISCARD) std::ranges::fill(bytes, kUnwrittenByte);
  *mapped = {bytes.data(), texture->Memory()->Pitch(), static_cast<UINT>(bytes.size())};
  return S_OK;
}

void Context11::Unmap(ID3D11Resource* resource, UINT subresource) {
  constexpr auto kCall = "ID3D11DeviceContext::Unmap";
  const Visit visit(*this, kCall);
  Note(kCall, {{"subresource", subresource}});
  if (auto* texture = ResolveChild<Texture11>(kCall, m_device, resource)) texture->UnlockSlice(kCall, subresource);
}

void Context11::CopySubresourceRegion(ID3D11Resource* destination, UINT destinationSubresource, UINT x, UINT y, UINT z,
                                      ID3D11Resource* source, UINT sourceSubresource, const D3D11_BOX* box) {
  constexpr auto kCall = "ID3D11DeviceContext::CopySubresourceRegion";
  const Visit visit(*this, kCall);
  Note(kCall, {{"destinationSubresource", destinationSubresource},
               {"sourceSubresource", sourceSubresource},
               {"hasBox", box != nullptr}});
  const auto* to = ResolveChild<Texture11>(kCall, m_device, destination);
  const auto* from = ResolveChild<Texture11>(kCall, m_device, source);
  if (to == nullptr || from == nullptr) return;
  if (z != 0) {
    Misuse(kCall, "a depth that a 2D texture does not have");
    return;
  }
  // An empty result means that RegionOf has already reported the misuse.
  if (const std::optional<RECT> rect = RegionOf(kCall, *from, box)) {
    CopyRegion(kCall, *to, destinationSubresource, x, y, *from, sourceSubresource, *rect);
  }
}

void Context11::UpdateSubresource(ID3D11Resource* destination, UINT subresource, const D3D11_BOX* box, const void* data,
                                  UINT rowPitch, UINT /*depthPitch*/) {
  constexpr auto kCall = "ID3D11DeviceContext::UpdateSubresource";
  const Visit visit(*this, kCall);
  Note(kCall, {{"subresource", subresource}, {"hasBox", box != nullptr}, {"rowPitch", rowPitch}});
  const auto* texture = ResolveChild<Texture11>(kCall, m_device, destination);
  // The usage is checked before the region, and unlike in a copy a staging texture is refused.
  if (texture == nullptr || FAILED(CheckUsage(kCall, *texture, {D3D11_USAGE_DEFAULT}))) return;
  const std::optional<RECT> rect = RegionOf(kCall, *texture, box);
  // Must precede the snapshot, which takes its size from the rectangle: a box with its edges
  // reversed would turn into a huge unsigned width, and too large a box would read past the
  // caller's data.
  if (!rect || FAILED(texture->CheckAccess(kCall, subresource, *rect)) || FAILED(CheckBlocks(kCall, *texture, *rect))) {
    return;
  }
  if (data == nullptr) {
    Misuse(kCall, "no data");
    return;
  }
  // Queued like a copy, so that it lands after the copies before it.
  if (std::shared_ptr<Storage> snapshot = Snapshot(*texture, *rect, static_cast<const uint8_t*>(data), rowPitch)) {
    // The snapshot holds just the region, so its rectangle starts at 0, 0 and has the same size,
    // which makes CopyPixels take the path without scaling.
    const RECT whole = {0, 0, rect->right - rect->left, rect->bottom - rect->top};
    // Both regions own their storage through shared pointers, so the memory outlives this call and
    // even a release of the texture.
    m_device.QueueCopy({texture->Memory(), subresource, *rect}, {std::move(snapshot), 0, whole});
  }
}

void Context11::CopyResource(ID3D11Resource* destination, ID3D11Resource* source) {
  constexpr auto kCall = "ID3D11DeviceContext::CopyResource";
  const Visit visit(*this, kCall);
  Note(kCall);
  const auto* to = ResolveChild<Texture11>(kCall, m_device, destination);
  const auto* from = ResolveChild<Texture11>(kCall, m_device, source);
  if (to == nullptr || from == nullptr) return;
  // Copying a texture onto itself is refused here, before any slice is queued.
  if (to == from || !to->HasSizeOf(*from)) {
    Misuse(kCall, "one resource, or resources of different sizes");
    return;
  }
  // Each slice is checked and copied by itself, to the slice of the same index.
  for (UINT slice = 0; slice < to->Shape().slices; ++slice) {
    CopyRegion(kCall, *to, slice, 0, 0, *from, slice, from->Bounds());
  }
}

void Context11::End(ID3D11Asynchronous* query) {
  constexpr auto kCall = "ID3D11DeviceContext::End";
  const Visit visit(*this, kCall);
  Note(kCall);
  if (auto* fence = ResolveChild<Query11>(kCall, m_device, query)) fence->Arm();
}

HRESULT Context11::GetData(ID3D11Asynchronous* query, void* data, UINT size, UINT flags) {
  constexpr auto kCall = "ID3D11DeviceContext::GetData";
  const Visit visit(*this, kCall);
  auto* fence = ResolveChild<Query11>(kCall, m_device, query);
  // A query that does not resolve to one of this device's gets E_INVALIDARG; otherwise the answer
  // is the query's own.
  return fence != nullptr ? fence->Poll(kCall, data, size, flags) : E_INVALIDARG;
}

void Context11::Flush() {
  constexpr auto kCall = "ID3D11DeviceContext::Flush";
  const Visit visit(*this, kCall);
  Note(kCall);
  m_device.FinishCopies();
}

}  // namespace zev::emulator
