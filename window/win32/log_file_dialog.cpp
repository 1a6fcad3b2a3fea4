// <windows.h> renames ReplaceFile: the platform's wrapper of it takes that back before
// platform/files.h names the platform's own.
#include "platform/windows/windows_api.h"
// clang-format off
#include "window/win32/log_file_dialog.h"
// clang-format on

// commdlg.h and shlobj.h need what windows.h defines first.
// clang-format off
#include <commdlg.h>
#include <shlobj.h>
// clang-format on

#include <ctime>
#include <vector>

#include "platform/files.h"
#include "window/saved_log.h"
#include "window/win32/wide_text.h"

namespace window::win32 {

namespace {

std::wstring DocumentsFolder() {
  PWSTR path = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path)) && path != nullptr)
    folder = path;
  CoTaskMemFree(path);
  return folder;
}

std::tm LocalNow() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  std::tm local{};
  local.tm_year = now.wYear - 1900;
  local.tm_mon = now.wMonth - 1;
  local.tm_mday = now.wDay;
  local.tm_hour = now.wHour;
  local.tm_min = now.wMinute;
  local.tm_sec = now.wSecond;
  return local;
}

}  // namespace

std::wstring AskLogFilePath(HWND owner) {
  std::vector<wchar_t> file(32768, L'\0');
  const std::wstring name = FromUtf8(LogFileName(LocalNow()));
  name.copy(file.data(), file.size() - 1);
  const std::wstring folder = DocumentsFolder();
  OPENFILENAMEW ask{};
  ask.lStructSize = sizeof(ask);
  ask.hwndOwner = owner;
  ask.lpstrFilter = L"Text files (*.txt)\0*.txt\0All files (*.*)\0*.*\0";
  ask.lpstrFile = file.data();
  ask.nMaxFile = static_cast<DWORD>(file.size());
  ask.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  ask.lpstrTitle = L"Save Log";
  ask.lpstrDefExt = L"txt";
  ask.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER | OFN_HIDEREADONLY;
  if (GetSaveFileNameW(&ask) == FALSE) return {};
  return file.data();
}

std::wstring WriteLogFile(const std::wstring& path, const std::wstring& log) {
  const std::error_code error = platform::ReplaceFile(ToUtf8(path), LogFileText(ToUtf8(log)));
  if (!error) return {};
  return FromUtf8(error.message());
}

}  // namespace window::win32
