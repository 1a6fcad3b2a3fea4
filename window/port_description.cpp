#include "window/port_description.h"

#include <array>
#include <cstdio>
#include <utility>
#include <vector>

#include "window/shown_chars.h"

namespace window {

namespace {

// One line of the description: a control character would break it or hide what follows.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (IsControlByte(static_cast<unsigned char>(c))) c = '?';
  return text;
}

}  // namespace

std::string PortDescription(const PortEntry& port) {
  std::vector<std::string> lines{OneLine(port.path)};
  if (port.vendorId != 0 || port.productId != 0) {
    std::array<char, 32> id{};
    std::snprintf(id.data(), id.size(), "USB ID: %04x:%04x", static_cast<unsigned>(port.vendorId) & 0xFFFFu,
                  static_cast<unsigned>(port.productId) & 0xFFFFu);
    lines.emplace_back(id.data());
  }
  const std::pair<const char*, const std::string*> named[] = {{"Manufacturer: ", &port.manufacturer},
                                                              {"Product: ", &port.product},
                                                              {"Serial number: ", &port.serialNumber}};
  for (const auto& [label, value] : named)
    if (!value->empty()) lines.push_back(label + OneLine(*value));
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

}  // namespace window
