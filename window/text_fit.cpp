#include "window/text_fit.h"

#include <utility>

namespace window {

namespace {

bool IsHighSurrogate(wchar_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(wchar_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

// `keep` characters of `text`: the first half (rounded up) and the last half, with the
// ellipsis between; a pair cut at either seam loses its half there.
std::wstring KeepEnds(const std::wstring& text, std::size_t keep) {
  std::size_t head = (keep + 1) / 2;
  std::size_t tail = keep / 2;
  if (head > 0 && IsHighSurrogate(text[head - 1])) --head;
  if (tail > 0 && IsLowSurrogate(text[text.size() - tail])) --tail;
  return text.substr(0, head) + kEllipsis + text.substr(text.size() - tail);
}

// The longest start of `word` (at least one character, never half a pair) that fits after
// `indent`.
std::size_t FittingStart(const std::wstring& indent, const std::wstring& word, int maxWidth,
                         const TextWidth& width) {
  std::size_t low = 1;
  std::size_t high = word.size();
  while (low < high) {
    const std::size_t mid = (low + high + 1) / 2;
    if (width(indent + word.substr(0, mid)) <= maxWidth)
      low = mid;
    else
      high = mid - 1;
  }
  if (low < word.size() && IsHighSurrogate(word[low - 1])) low = low > 1 ? low - 1 : low + 1;
  return low;
}

}  // namespace

std::wstring ElideMiddle(const std::wstring& text, int maxWidth, const TextWidth& width) {
  if (text.empty() || width(text) <= maxWidth) return text;
  // The widest count of kept characters that fits: the width grows with the count.
  std::size_t low = 0;
  std::size_t high = text.size() - 1;
  while (low < high) {
    const std::size_t mid = (low + high + 1) / 2;
    if (width(KeepEnds(text, mid)) <= maxWidth)
      low = mid;
    else
      high = mid - 1;
  }
  return KeepEnds(text, low);
}

std::wstring FitWords(const std::wstring& text, int maxWidth, const TextWidth& width) {
  std::wstring fitted;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find_first_of(L" \t\r\n", at);
    const std::size_t stop = end == std::wstring::npos ? text.size() : end;
    fitted += ElideMiddle(text.substr(at, stop - at), maxWidth, width);
    if (stop < text.size()) fitted += text[stop];
    at = stop + 1;
  }
  return fitted;
}

std::vector<std::wstring> WrapUnderIndent(const std::wstring& line, const std::wstring& indent, int maxWidth,
                                          const TextWidth& width) {
  std::vector<std::wstring> words;
  const std::size_t start = line.compare(0, indent.size(), indent) == 0 ? indent.size() : 0;
  for (std::size_t at = start; at < line.size();) {
    const std::size_t blank = line.find(L' ', at);
    const std::size_t end = blank == std::wstring::npos ? line.size() : blank;
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  std::vector<std::wstring> rows;
  std::wstring row;
  for (std::wstring word : words) {
    if (!row.empty()) {
      std::wstring longer = row;
      longer += L' ';
      longer += word;
      if (width(longer) <= maxWidth) {
        row = std::move(longer);
        continue;
      }
    }
    if (!row.empty()) rows.push_back(row);
    // A word too wide for a row of its own is cut where the row is full.
    while (word.size() > 1 && width(indent + word) > maxWidth) {
      const std::size_t cut = FittingStart(indent, word, maxWidth, width);
      if (cut >= word.size()) break;
      rows.push_back(indent + word.substr(0, cut));
      word.erase(0, cut);
    }
    row = indent + word;
  }
  if (!row.empty() || rows.empty()) rows.push_back(row.empty() ? indent : row);
  return rows;
}

}  // namespace window
