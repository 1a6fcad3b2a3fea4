#pragma once
// What a failed open of a COM port means to the loader, from the system's error code. A serial
// driver admits one handle at a time, so a port another program (or another loader) holds is
// refused as access denied: that is Busy, which the device layer waits out for a moment and
// then reports as in use, instead of a port that is not there.

#include "platform/serial_port.h"
#include "platform/windows/windows_api.h"

namespace platform {

OpenError ComOpenErrorOf(DWORD code);

}  // namespace platform
