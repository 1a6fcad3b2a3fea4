#pragma once
// The loader's main window on Windows: the layout's template 102 as a native dialog, with a
// progress bar under the main status line. Its workflows run one at a time on a workflow
// thread and report through a MarshalledView over window messages, so the dialog never freezes; their message
// boxes are the system's, captioned with the program's name, answered on the dialog's thread while the
// workflow waits.

#include <windows.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/options.h"
#include "window/marshalled_view.h"
#include "window/progress_state.h"
#include "window/resource_script.h"
#include "window/win32/log_edit.h"
#include "window/win32/message_thread.h"
#include "window/win32/status_lines.h"
#include "window/win32/tool_tips.h"
#include "window/workflow_buttons.h"
#include "window/workflow_thread.h"
#include "window/workflows.h"

namespace window::win32 {

class MainWindow final : private ViewSink {
 public:
  static constexpr int kIdQuit = 2;
  static constexpr int kIdPorts = 1000;
  static constexpr int kIdConnect = 1001;
  static constexpr int kIdCheckForUpdates = 1002;
  static constexpr int kIdLog = 1004;
  static constexpr int kIdPortStatus = 1005;
  static constexpr int kIdDeviceStatus = 1006;
  static constexpr int kIdMainStatus = 1007;
  static constexpr int kIdRawBoot = 1008;
  static constexpr int kIdProgress = 1010;
  static constexpr int kIdSaveLog = 1100;  // the "Save Log..." command of the context menus
  static constexpr UINT_PTR kStartupTimerId = 40;
  static constexpr UINT kStartupDelayMs = 200;
  static constexpr UINT kAboutCommand = 0x0010;

  // `script`: the layout; `caption`: the message boxes' caption (the program's name).
  MainWindow(const ResourceScript& script, std::wstring boxCaption, const app::Options& options);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // What the workflows report to: callable from any thread.
  MarshalledView& view() { return m_view; }
  // The workflows the buttons and the start-up timer run (not owned; alive until Run returns).
  void SetWorkflows(Workflows* workflows) { m_workflows = workflows; }

  // Shows the dialog until it closes; the workflow thread is gone when it returns.
  // -1 when the dialog could not be made.
  INT_PTR Run(HINSTANCE instance);

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void OnInitDialog();
  void OnCommand(int id);
  void RequestClose();
  void ShowAbout();
  void RunWorkflow(void (Workflows::*workflow)());
  void WorkflowEnded();
  void ApplyButtons();
  void ShutDownWorkflows();
  void ShowContextMenu(LPARAM where);
  void ShowPortTip();
  void ShowProgressView(const ProgressView& view);
  void SaveLog();
  bool RunBox(UINT icon, const std::wstring& text, const std::wstring& informative, bool yesNo,
              bool yesIsDefault);

  // ViewSink: what the workflows report, on the dialog's thread.
  void ShowStatus(StatusLine line, const std::string& text) override;
  void ShowLogLine(const std::string& line) override;
  void ShowDetail(const std::string& text) override;
  void EnableButton(Button button, bool on) override;
  void ShowPorts(const std::vector<PortEntry>& ports, int selected) override;
  void ShowTransfer(bool active) override;
  void ShowProgress(const StreamProgress& progress) override;
  void ShowCountdown(int secondsLeft, int secondsTotal) override;
  bool AskBox(Box kind, const std::string& text, const std::string& informative) override;

  const ResourceScript& m_script;
  const std::wstring m_boxCaption;
  const app::Options m_options;
  HINSTANCE m_instance = nullptr;
  HWND m_hwnd = nullptr;
  HICON m_bigIcon = nullptr;
  HICON m_smallIcon = nullptr;
  bool m_shown = false;
  WorkflowButtons m_buttons;
  ProgressState m_progress;
  bool m_transferActive = false;
  bool m_askingToQuit = false;
  bool m_shutDown = false;
  int m_queued = 0;  // workflows queued or running; dialog thread only
  Workflows* m_workflows = nullptr;
  ToolTips m_tips;  // before the status lines and the log, which use it
  StatusLines m_statusLines;
  std::vector<PortEntry> m_ports;  // as the port list shows them
  LogEdit m_logEdit;
  MessageThread m_viewThread;
  MarshalledView m_view{m_viewThread, *this};
  std::unique_ptr<WorkflowThread> m_thread;
};

}  // namespace window::win32
