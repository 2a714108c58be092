#include "engine/transcode/asf_data.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace ombrel {
namespace {

using Guid = std::array<uint8_t, 16>;

// As ASF stores them: the first three groups little-endian.
// 75B22630-668E-11CF-A6D9-00AA0062CE6C
constexpr Guid kHeaderObject = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
// 8CABDCA1-A947-11CF-8EE4-00C00C205365
constexpr Guid kFilePropertiesObject = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                        0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
// 75B22636-668E-11CF-A6D9-00AA0062CE6C
constexpr Guid kDataObject = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                              0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};

// Every object starts with its GUID and its size, with itself.
constexpr size_t kObjectSizeField = 16;
constexpr size_t kObjectStart = 24;
// The Header Object: then the count of the objects in it and two reserved
// bytes; the Data Object: then the file's id, its packet count and two
// reserved bytes before the packets.
constexpr size_t kHeaderObjectStart = 30;
constexpr size_t kDataObjectStart = 50;
// In the File Properties Object: the file's size, its flags and the sizes
// of its data packets (fixed when both are the same).
constexpr size_t kFileSizeField = 40;
constexpr size_t kFlagsField = 88;
constexpr size_t kLeastPacketSizeField = 92;
constexpr size_t kLargestPacketSizeField = 96;
constexpr size_t kFilePropertiesSize = 104;
constexpr uint32_t kBroadcastFlag = 1;
// More than any header holds: its objects describe the streams.
constexpr uint64_t kLargestHeader = 1 << 20;

uint64_t LittleEndian(std::span<const uint8_t> bytes, size_t offset, size_t length) {
  uint64_t value = 0;
  for (size_t index = length; index-- > 0;) value = value << 8 | bytes[offset + index];
  return value;
}

bool StartsWith(std::span<const uint8_t> bytes, size_t offset, const Guid& guid) {
  return offset + guid.size() <= bytes.size() &&
         std::equal(guid.begin(), guid.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

std::optional<std::vector<uint8_t>> ReadAt(AVIOContext& io, int64_t offset, size_t length) {
  if (lav::avio_seek(&io, offset, SEEK_SET) != offset) return std::nullopt;
  std::vector<uint8_t> bytes(length);
  if (lav::avio_read(&io, bytes.data(), static_cast<int>(length)) != static_cast<int>(length)) {
    return std::nullopt;
  }
  return bytes;
}

struct FileProperties {
  uint64_t fileSize = 0;
  uint32_t flags = 0;
  uint32_t packetSize = 0;  // 0: packets of varying size
};

std::optional<FileProperties> FindFileProperties(std::span<const uint8_t> header) {
  for (size_t offset = kHeaderObjectStart; offset + kObjectStart <= header.size();) {
    const uint64_t size = LittleEndian(header, offset + kObjectSizeField, 8);
    if (size < kObjectStart || size > header.size() - offset) return std::nullopt;
    if (StartsWith(header, offset, kFilePropertiesObject) && size >= kFilePropertiesSize) {
      const auto object = header.subspan(offset, kFilePropertiesSize);
      const auto least = static_cast<uint32_t>(LittleEndian(object, kLeastPacketSizeField, 4));
      const auto largest = static_cast<uint32_t>(LittleEndian(object, kLargestPacketSizeField, 4));
      return FileProperties{LittleEndian(object, kFileSizeField, 8),
                            static_cast<uint32_t>(LittleEndian(object, kFlagsField, 4)),
                            least == largest ? least : 0};
    }
    offset += size;
  }
  return std::nullopt;
}

double ShareOfData(AVIOContext& io, int64_t fileSize) {
  const std::optional<std::vector<uint8_t>> start = ReadAt(io, 0, kHeaderObjectStart);
  if (!start || !StartsWith(*start, 0, kHeaderObject)) return 1;
  const uint64_t headerSize = LittleEndian(*start, kObjectSizeField, 8);
  if (headerSize < kHeaderObjectStart || headerSize > kLargestHeader ||
      headerSize + kDataObjectStart > static_cast<uint64_t>(fileSize)) {
    return 1;
  }
  const std::optional<std::vector<uint8_t>> header = ReadAt(io, 0, headerSize);
  const std::optional<std::vector<uint8_t>> data =
      ReadAt(io, static_cast<int64_t>(headerSize), kDataObjectStart);
  if (!header || !data || !StartsWith(*data, 0, kDataObject)) return 1;
  const std::optional<FileProperties> properties = FindFileProperties(*header);
  if (!properties || (properties->flags & kBroadcastFlag) != 0) return 1;
  const uint64_t dataSize = LittleEndian(*data, kObjectSizeField, 8);
  const uint64_t dataEnd = headerSize + dataSize;
  // A header whose data reaches past the file it describes does not add up.
  if (dataSize <= kDataObjectStart || dataEnd > properties->fileSize) return 1;
  const auto size = static_cast<uint64_t>(fileSize);
  if (size + properties->packetSize >= dataEnd) return 1;
  const uint64_t held = size - headerSize - kDataObjectStart;
  return static_cast<double>(held) / static_cast<double>(dataSize - kDataObjectStart);
}

}  // namespace

double AsfDataShare(AVFormatContext& file) {
  AVIOContext* io = file.pb;
  if (file.iformat == nullptr || std::string_view(file.iformat->name) != "asf" || io == nullptr ||
      (io->seekable & AVIO_SEEKABLE_NORMAL) == 0) {
    return 1;
  }
  const int64_t fileSize = lav::avio_size(io);
  if (fileSize <= 0) return 1;
  const int64_t position = lav::avio_tell(io);
  const double share = ShareOfData(*io, fileSize);
  lav::avio_seek(io, position, SEEK_SET);
  return share;
}

}  // namespace ombrel
