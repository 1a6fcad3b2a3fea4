// The Windows window's own pieces on real Windows controls (under Wine, on a display): status
// lines that lose the middle of a long text and show it whole in their tooltip, detail lines
// wrapped under their first character in the log and the time of each line as its tooltip, the
// progress bar (a marquee while erasing, its text as tooltip), the saved log file, and box details
// fitted to the screen.

// commctrl.h needs what windows.h defines first.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "window/text_fit.h"
#include "window/win32/box_text.h"
#include "window/win32/log_edit.h"
#include "window/win32/log_file_dialog.h"
#include "window/win32/progress_bar.h"
#include "window/win32/status_lines.h"
#include "window/win32/text_measure.h"
#include "window/win32/tool_tips.h"

namespace {

using Clock = std::chrono::steady_clock;

// A hidden window with the dialog's font on every control made in it.
class Host : public ::testing::Test {
 protected:
  void SetUp() override {
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    m_parent = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(m_parent, nullptr) << "no window could be made (error " << GetLastError() << ")";
  }
  void TearDown() override {
    if (m_parent != nullptr) DestroyWindow(m_parent);
  }
  HWND Child(const wchar_t* cls, DWORD style, int id, int width, int height) {
    HWND child = CreateWindowExW(0, cls, L"", WS_CHILD | WS_VISIBLE | style, 0, 0, width, height, m_parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    return child;
  }
  HWND m_parent = nullptr;
};

std::wstring TextOf(HWND hwnd) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

using StatusLinesTest = Host;

TEST_F(StatusLinesTest, ALongTextLosesItsMiddleAndIsWholeInTheTooltipAndTheControl) {
  HWND line = Child(L"STATIC", SS_OWNERDRAW | SS_NOTIFY, 1006, 240, 18);
  window::win32::ToolTips tips;
  ASSERT_TRUE(tips.Attach(m_parent));
  window::win32::StatusLines lines;
  lines.Attach(m_parent, {1006}, RGB(255, 255, 200), tips);

  const std::wstring text = L"Device: " + std::wstring(80, L'M') + L"    ID: 305419896    Version: V1.80";
  lines.Show(0, text);
  EXPECT_EQ(TextOf(line), text);  // what an automation tool reads: the whole text
  const std::wstring shown = lines.ShownText(0);
  EXPECT_NE(shown, text);
  EXPECT_EQ(shown.rfind(L"Device: M", 0), 0u);
  EXPECT_EQ(shown.substr(shown.size() - 14), L"Version: V1.80");
  EXPECT_NE(shown.find(window::kEllipsis), std::wstring::npos);
  {
    const window::win32::TextMeasure measure(line);
    EXPECT_LE(measure(shown), 240);
  }
  EXPECT_EQ(tips.Get(line), text);  // as the tooltip control holds it

  // Short again: all of it in sight, and no stale tooltip.
  lines.Show(0, L"Version: V1.80");
  EXPECT_EQ(lines.ShownText(0), L"Version: V1.80");
  EXPECT_EQ(tips.Get(line), L"");
}

using LogEditTest = Host;

TEST_F(LogEditTest, ADetailLineWrapsUnderItsFirstCharacterAndTheLogKeepsItWhole) {
  HWND edit = Child(L"EDIT", ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL, 1004, 260, 200);
  window::win32::ToolTips tips;
  ASSERT_TRUE(tips.Attach(m_parent));
  window::win32::LogEdit log;
  log.Attach(edit, 1100, tips);
  const std::wstring indent = L"    ";
  const std::wstring detail = indent +
                              L"The firmware file VORnet_Amp_1_80.hex in the firmware folder is newer "
                              L"than the version the device runs, and it was checked before it was offered";
  log.Append(L"Com Ports Found.", indent);
  log.Append(detail, indent);
  EXPECT_EQ(log.log(), L"Com Ports Found.\r\n" + detail + L"\r\n");

  const auto lines = static_cast<int>(SendMessageW(edit, EM_GETLINECOUNT, 0, 0));
  // The fixed line, the detail's rows, and the empty line after the last line break: the edit
  // wrapped none of the rows again.
  const std::wstring rows = log.Rows(detail, indent);
  const auto rowCount = static_cast<int>(std::count(rows.begin(), rows.end(), L'\n')) + 1;
  ASSERT_GT(rowCount, 1);
  EXPECT_EQ(lines, 1 + rowCount + 1);
  for (int i = 1; i <= rowCount; ++i) {
    wchar_t buffer[256] = {};
    buffer[0] = 255;  // EM_GETLINE's first word: the room there is
    const auto n = SendMessageW(edit, EM_GETLINE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
    const std::wstring row(buffer, static_cast<std::size_t>(n));
    EXPECT_EQ(row.substr(0, 4), indent) << i;
    EXPECT_NE(row[4], L' ') << i;
  }
}

// The point a little inside row `row` of `edit`, as the edit places it.
POINT InRow(HWND edit, int row) {
  const auto at = SendMessageW(edit, EM_LINEINDEX, static_cast<WPARAM>(row), 0);
  const auto pos = static_cast<DWORD>(SendMessageW(edit, EM_POSFROMCHAR, static_cast<WPARAM>(at), 0));
  return {static_cast<short>(LOWORD(pos)) + 2, static_cast<short>(HIWORD(pos)) + 3};
}

TEST_F(LogEditTest, TheTooltipOfALineIsTheTimeItWasAdded) {
  HWND edit = Child(L"EDIT", ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL, 1004, 260, 300);
  window::win32::ToolTips tips;
  ASSERT_TRUE(tips.Attach(m_parent));
  window::win32::LogEdit log;
  log.Attach(edit, 1100, tips);
  const std::wstring indent = L"    ";
  log.Append(L"Com Ports Found.", indent, L"09:00:01");
  log.Append(indent +
                 L"a detail line long enough to take more than one row of the log, under the line "
                 L"it explains, with every row of it added at the same time",
             indent, L"09:00:02");
  log.Append(L"Program Loaded.", indent, L"09:00:03");
  const auto rows = static_cast<int>(SendMessageW(edit, EM_GETLINECOUNT, 0, 0)) - 1;  // the last is empty
  ASSERT_GE(rows, 4);
  EXPECT_EQ(log.TimeAt(InRow(edit, 0)), L"09:00:01");
  for (int row = 1; row < rows - 1; ++row) EXPECT_EQ(log.TimeAt(InRow(edit, row)), L"09:00:02") << row;
  EXPECT_EQ(log.TimeAt(InRow(edit, rows - 1)), L"09:00:03");
  // Below the last line: a row's height further down (the edit places no character there).
  const POINT last = InRow(edit, rows - 1);
  const POINT below{last.x, last.y + (last.y - InRow(edit, rows - 2).y)};
  EXPECT_EQ(log.TimeAt(below), L"");

  // The tooltip follows the mouse from line to line.
  log.ShowTimeAt(InRow(edit, rows - 1));
  EXPECT_EQ(tips.Get(edit), L"09:00:03");
  log.ShowTimeAt(InRow(edit, 0));
  EXPECT_EQ(tips.Get(edit), L"09:00:01");
  log.ShowTimeAt(below);
  EXPECT_EQ(tips.Get(edit), L"");
}

using ProgressBarTest = Host;

TEST_F(ProgressBarTest, AMarqueeWhileErasingThenTheShareWithItsTextAsTooltipThenHidden) {
  HWND bar = Child(PROGRESS_CLASSW, 0, 1010, 240, 10);
  window::win32::ToolTips tips;
  ASSERT_TRUE(tips.Attach(m_parent));
  tips.Add(bar);
  Clock::time_point now{};
  window::ProgressState state([&] { return now; });
  window::win32::ShowOnBar(bar, tips, state.view());
  EXPECT_EQ(GetWindowLongPtrW(bar, GWL_STYLE) & WS_VISIBLE, 0);  // its own flag: the host is hidden

  window::win32::ShowOnBar(bar, tips, state.OnTransfer(true));
  EXPECT_NE(GetWindowLongPtrW(bar, GWL_STYLE) & WS_VISIBLE, 0);
  EXPECT_NE(GetWindowLongPtrW(bar, GWL_STYLE) & PBS_MARQUEE, 0);
  EXPECT_EQ(tips.Get(bar), L"Erasing");

  window::win32::ShowOnBar(bar, tips, state.OnProgress({420, 1000, 42.0}));
  EXPECT_EQ(GetWindowLongPtrW(bar, GWL_STYLE) & PBS_MARQUEE, 0);
  EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, 0), window::ProgressState::kSteps);
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 420);
  EXPECT_EQ(tips.Get(bar), L"42%");

  window::win32::ShowOnBar(bar, tips, state.OnTransfer(false));
  EXPECT_EQ(GetWindowLongPtrW(bar, GWL_STYLE) & WS_VISIBLE, 0);
  EXPECT_EQ(tips.Get(bar), L"");
}

TEST(LogFile, IsUtf8WithLineFeedsAndAFailureSaysWhy) {
  wchar_t temp[MAX_PATH] = {};
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  const std::wstring path = std::wstring(temp) + L"vorloader-log-test.txt";
  EXPECT_EQ(window::win32::WriteLogFile(path, L"Com Ports Found.\r\n    Caf\u00e9 ?\r\n"), L"");
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  in.close();
  EXPECT_EQ(bytes.str(), "Com Ports Found.\n    Caf\xc3\xa9 ?\n");
  DeleteFileW(path.c_str());

  const std::wstring why =
      window::win32::WriteLogFile(std::wstring(temp) + L"no-such-folder\\log.txt", L"x\r\n");
  EXPECT_FALSE(why.empty());
}

TEST(BoxText, AFileNameWiderThanHalfTheScreenLosesItsMiddle) {
  const std::wstring name = L"C:\\ProgramData\\VORnet\\" + std::wstring(400, L'd') + L"_V1.80.hex";
  const std::wstring fitted = window::win32::FitBoxWords(L"File: " + name + L"\r\nPort: COM1");
  EXPECT_NE(fitted.find(window::kEllipsis), std::wstring::npos);
  EXPECT_NE(fitted.find(L"_V1.80.hex\r\nPort: COM1"), std::wstring::npos);
  EXPECT_EQ(fitted.rfind(L"File: C:\\ProgramData", 0), 0u);
  EXPECT_LT(fitted.size(), name.size());
}

}  // namespace
