#pragma once
// The dialog's tooltips: one tooltip control, a tool per control that has a tip (a status
// line, the port list), its text set whenever what it tells changes. An empty text shows no
// tip. Used on the dialog's thread only.

#include <windows.h>

#include <string>

namespace window::win32 {

class ToolTips {
 public:
  ToolTips() = default;
  ~ToolTips();
  ToolTips(const ToolTips&) = delete;
  ToolTips& operator=(const ToolTips&) = delete;

  // Makes the tooltip control for the controls of `owner`. False when it could not be made;
  // the controls then have no tips.
  bool Attach(HWND owner);
  // `control` (a child of the owner) gets a tip, empty for now.
  void Add(HWND control);
  // The tip of `control`, "\r\n" between its lines.
  void Set(HWND control, const std::wstring& text);
  std::wstring Get(HWND control) const;

  HWND handle() const { return m_tips; }

 private:
  HWND m_owner = nullptr;
  HWND m_tips = nullptr;
};

}  // namespace window::win32
