#pragma once
// What the system knows of a serial port, as the port list's tooltip shows it beside the
// entry's "COMn": the device path, then whatever the adapter behind it tells (USB vendor and
// product ID, manufacturer, product, serial number), one per line ("\n" between them). Each
// line is as the system gave it, but for control characters, which show as "?".

#include <string>

#include "common/loader_view.h"

namespace window {

std::string PortDescription(const PortEntry& port);

}  // namespace window
