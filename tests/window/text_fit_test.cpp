// Texts fitted to a width without a toolkit (the Windows dialog's status lines, log and boxes),
// measured here in a font where every character is 7 pixels wide; and the saved log's text and
// name.

#include "window/text_fit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "window/saved_log.h"

namespace {

using window::kEllipsis;

constexpr int kCharWidth = 7;
int Width(std::wstring_view text) {
  return static_cast<int>(text.size()) * kCharWidth;
}

TEST(ElideMiddle, KeepsBothEndsOfATextTooWideAndAsMuchAsFits) {
  struct Case {
    std::wstring text;
    int chars;  // the width, in characters
    std::wstring shown;
  };
  const std::vector<Case> cases{
      {L"Device: VORnet Amp", 18, L"Device: VORnet Amp"},  // fits exactly
      {L"", 0, L""},
      {L"abcdefghij", 7, std::wstring(L"abc") + kEllipsis + L"hij"},
      {L"abcdefghij", 8, std::wstring(L"abcd") + kEllipsis + L"hij"},  // the start keeps the odd one
      {L"abcdefghij", 2, std::wstring(L"a") + kEllipsis},
      {L"abcdefghij", 0, std::wstring(1, kEllipsis)},  // not even one character fits
  };
  for (const Case& c : cases) {
    const std::wstring shown = window::ElideMiddle(c.text, c.chars * kCharWidth, Width);
    EXPECT_EQ(shown, c.shown) << c.chars;
    if (!c.text.empty() && c.chars > 0) {
      EXPECT_LE(Width(shown), c.chars * kCharWidth);
    }
  }
  // A status line: its start and its version stay in sight.
  const std::wstring status = L"Device: " + std::wstring(120, L'M') + L"    ID: 305419896    Version: V1.80";
  const std::wstring shown = window::ElideMiddle(status, 60 * kCharWidth, Width);
  EXPECT_EQ(shown.size(), 60u);
  EXPECT_EQ(shown.substr(0, 9), L"Device: M");
  EXPECT_EQ(shown.substr(shown.size() - 14), L"Version: V1.80");
}

TEST(ElideMiddle, NeverSplitsASurrogatePair) {
  // As UTF-16 holds a character beyond the first plane: two code units.
  const wchar_t high = static_cast<wchar_t>(0xD83D);
  const wchar_t low = static_cast<wchar_t>(0xDE00);
  const std::wstring text = std::wstring(L"ab") + high + low + L"cdef" + high + low + L"gh";
  for (int chars = 1; chars < static_cast<int>(text.size()); ++chars) {
    const std::wstring shown = window::ElideMiddle(text, chars * kCharWidth, Width);
    const std::size_t cut = shown.find(kEllipsis);
    ASSERT_NE(cut, std::wstring::npos) << chars;
    if (cut > 0) {
      EXPECT_NE(shown[cut - 1], high) << chars;
    }
    if (cut + 1 < shown.size()) {
      EXPECT_NE(shown[cut + 1], low) << chars;
    }
  }
}

TEST(WrapUnderIndent, ADetailLineGoesOnUnderItsFirstCharacter) {
  const std::wstring indent = L"    ";
  // 24 characters a row.
  const int max = 24 * kCharWidth;
  EXPECT_EQ(window::WrapUnderIndent(L"    short detail", indent, max, Width),
            (std::vector<std::wstring>{L"    short detail"}));

  const std::wstring line = L"    Firmware file VORnet_Amp_1_80.hex is newer than the device's V1.20";
  const std::vector<std::wstring> rows = window::WrapUnderIndent(line, indent, max, Width);
  ASSERT_GT(rows.size(), 1u);
  std::wstring words;
  for (const std::wstring& row : rows) {
    EXPECT_LE(Width(row), max) << std::string(row.begin(), row.end());
    ASSERT_EQ(row.substr(0, 4), indent);
    EXPECT_NE(row[4], L' ');
    words += (words.empty() ? L"" : L" ") + row.substr(4);
  }
  EXPECT_EQ(L"    " + words, line);  // every word, in order, nothing added

  // A word wider than a row is cut where the row is full.
  const std::vector<std::wstring> cut =
      window::WrapUnderIndent(L"    x " + std::wstring(50, L'p') + L" y", indent, max, Width);
  ASSERT_EQ(cut.size(), 4u);
  EXPECT_EQ(cut[0], L"    x");
  EXPECT_EQ(cut[1], indent + std::wstring(20, L'p'));
  EXPECT_EQ(cut[2], indent + std::wstring(20, L'p'));
  EXPECT_EQ(cut[3], indent + std::wstring(10, L'p') + L" y");
}

TEST(FitWords, OnlyAWordTooWideLosesItsMiddle) {
  const std::wstring text =
      L"Device: VORnet Amp\r\nFile: C:\\ProgramData\\VORnet\\" + std::wstring(60, L'd') + L"_V1.80.hex\tend";
  const std::wstring fitted = window::FitWords(text, 30 * kCharWidth, Width);
  EXPECT_EQ(fitted.substr(0, 25), L"Device: VORnet Amp\r\nFile:");
  const std::size_t file = fitted.find(L"C:\\");
  ASSERT_NE(file, std::wstring::npos);
  const std::wstring word = fitted.substr(file, fitted.find(L'\t') - file);
  EXPECT_EQ(word.size(), 30u);
  EXPECT_NE(word.find(kEllipsis), std::wstring::npos);
  EXPECT_EQ(word.substr(word.size() - 10), L"_V1.80.hex");
  EXPECT_EQ(fitted.substr(fitted.size() - 4), L"\tend");
}

TEST(SavedLog, TheFileHasLineFeedsAndATimedName) {
  EXPECT_EQ(window::LogFileText("Com Ports Found.\r\n    detail\r\nlone\rcr\r\n"),
            "Com Ports Found.\n    detail\nlone\rcr\n");
  std::tm when{};
  when.tm_year = 2026 - 1900;
  when.tm_mon = 11;
  when.tm_mday = 1;
  when.tm_hour = 9;
  when.tm_min = 5;
  when.tm_sec = 7;
  EXPECT_EQ(window::LogFileName(when), "vorloader-log-20261201-090507.txt");
}

}  // namespace
