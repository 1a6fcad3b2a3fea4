// What the files of both sides do the same way, over each side's single reads and writes.

#include <system_error>

#include "platform/files.h"

namespace platform {

bool ReadAt(const File& file, std::uint64_t at, char* data, std::size_t size) {
  std::size_t done = 0;
  std::error_code error;
  while (done < size) {
    const std::int64_t n = ReadSomeAt(file, at + done, data + done, size - done, error);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::error_code WriteAll(const File& file, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::error_code error;
    const std::int64_t n = WriteOnce(file, bytes.substr(done), error);
    if (n < 0) return error;
    // A write that takes nothing would take nothing again: the disk is full.
    if (n == 0) return std::make_error_code(std::errc::no_space_on_device);
    done += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace platform
