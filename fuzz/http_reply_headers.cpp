// Reads arbitrary reply header lines the way a request file queries them:
// status line, every header the queries name, dates and the raw text; no
// overread, and parsed dates are valid calendar dates.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/system/s_internet_file.h"
#include "common/system/s_string.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) {
    return 0;
  }
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(data[i]);
    }
  }
  lines.push_back(line);

  SSystem::SHttpReplyHeaders headers;
  headers.Assign(lines);
  int code = 0;
  if (headers.GetStatusCode(&code) == 0 && (code < 0 || code > 999)) {
    abort();
  }
  SSystem::SString text;
  headers.GetVersion(text);
  headers.GetStatusText(text);
  headers.GetRawHeaders(text);
  for (const char* name : {"Content-Type", "Content-Length", "Date", "Last-Modified", "X"}) {
    if (headers.Find(name, text) != 0) {
      continue;
    }
    SSystem::DATE_TIME date;
    if (SSystem::SHttpReplyHeaders::ParseDate(text, date) &&
        (date.month < 1 || date.month > 12 || date.day < 1 ||
         date.day > SSystem::DATE_TIME::GetDaysOfMonth(date.year, date.month) || date.hour > 23 ||
         date.minute > 59 || date.second > 59 || date.dayOfWeek > 6)) {
      abort();
    }
  }
  return 0;
}
