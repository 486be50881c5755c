#include <sys/mman.h>

#include <algorithm>

#include "forms/image_size.h"
#include "platform/wayland/wl_resources.h"

namespace tb::wl {

std::unique_ptr<ShmImage> ShmImage::Create(wl_shm* shm, int width, int height, std::uint32_t format,
                                           int stride) {
  const std::optional<std::size_t> bytes = ImageBytes(width, height, stride);
  // One row more than the picture: the compositor takes a buffer of a
  // part to reach a whole row past the part's last, which at the right of
  // the last row lies past the picture.
  const std::optional<std::size_t> with_spare = ImageBytes(width, height + 1, stride);
  if (!bytes || !with_spare) return nullptr;
  const std::size_t size = *with_spare;
  stride = static_cast<int>(*bytes / static_cast<std::size_t>(height));
  UniqueFd fd(memfd_create("tilebounce", MFD_CLOEXEC));
  if (fd.get() < 0 || ftruncate(fd.get(), static_cast<off_t>(size)) != 0) return nullptr;
  void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd.get(), 0);
  if (data == MAP_FAILED) return nullptr;
  return std::make_unique<ShmImage>(Key{}, shm, std::move(fd), data, width, height, stride, format);
}

ShmImage::ShmImage(Key, wl_shm* shm, UniqueFd fd, void* data, int w, int h, int stride,
                   std::uint32_t format)
    : shm_(shm), fd_(std::move(fd)), data_(data), w_(w), h_(h), stride_(stride), format_(format) {}

ShmImage::~ShmImage() {
  buffer_.reset();
  pool_.reset();
  munmap(data_, Mapped());
}

void ShmImage::Fill(int x, int y, int w, int h, std::uint32_t pixel) {
  const int x0 = std::max(0, x), x1 = std::min(w_, x + w);
  const int y0 = std::max(0, y), y1 = std::min(h_, y + h);
  for (int row = y0; row < y1; ++row) std::fill(Row(row) + x0, Row(row) + x1, pixel);
}

// The pool lends the memory to the image's buffers: one of the whole
// image, and those of its parts. It is kept for the parts to come.
wl_buffer* ShmImage::Buffer() {
  if (!buffer_) buffer_ = Part(0, 0, w_, h_);
  return buffer_.get();
}

Owned<wl_buffer> ShmImage::Part(int x, int y, int w, int h) {
  // Create made sure the size fits the pool's 32-bit size.
  if (!pool_) pool_.reset(wl_shm_create_pool(shm_, fd_.get(), static_cast<std::int32_t>(Mapped())));
  const auto offset = static_cast<std::int32_t>(static_cast<std::size_t>(y) * static_cast<std::size_t>(stride_) +
                                                static_cast<std::size_t>(x) * 4);
  return Owned<wl_buffer>(wl_shm_pool_create_buffer(pool_.get(), offset, w, h, stride_, format_));
}

}  // namespace tb::wl
