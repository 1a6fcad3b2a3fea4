#include "window/saved_log.h"

#include <array>
#include <cstdio>

namespace window {

std::string LogFileText(std::string_view log) {
  std::string text;
  text.reserve(log.size());
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i] == '\r' && i + 1 < log.size() && log[i + 1] == '\n') continue;
    text += log[i];
  }
  return text;
}

std::string LogFileName(const std::tm& local) {
  std::array<char, 64> name{};
  std::snprintf(name.data(), name.size(), "vorloader-log-%04d%02d%02d-%02d%02d%02d.txt", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return name.data();
}

}  // namespace window
