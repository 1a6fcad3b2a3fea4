#pragma once
// A Win32 error code as the std::error_code the platform's callers get.

#include <system_error>

#include "platform/windows/windows_api.h"

namespace platform::win {

inline std::error_code SystemError(DWORD code) {
  return {static_cast<int>(code), std::system_category()};
}

// The calling thread's last error.
inline std::error_code LastError() {
  return SystemError(::GetLastError());
}

}  // namespace platform::win
