/*
 * Turns seconds, bytes and milliseconds into short cell texts; no state is kept, and only the
 * scaled sizes depend on the default locale.
 */
#include "app/row_texts.h"

#include <QLocale>
#include <QString>
#include <cstdio>

namespace ombrel {
namespace {

constexpr int64_t kKilobyte = 1024;
constexpr int64_t kMegabyte = kKilobyte * 1024;
constexpr int64_t kGigabyte = kMegabyte * 1024;

std::string ScaledSize(int64_t bytes, int64_t unit, const char* unitName) {
  const double scaled = static_cast<double>(bytes) / static_cast<double>(unit);
  return (QLocale().toString(scaled, 'f', 2) + ' ' + QString::fromLatin1(unitName)).toStdString();
}

}  // namespace

std::string TimeText(int64_t seconds) {
  if (seconds <= 0) return {};
  char text[32];
  // Hours are not wrapped into days: 3725 gives "1:02:05" and 90000 gives "25:00:00".
  std::snprintf(text, sizeof text, "%lld:%02d:%02d", static_cast<long long>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return text;
}

std::string SizeText(int64_t bytes) {
  if (bytes < kKilobyte) return std::to_string(bytes) + "B";
  // The unit is picked before rounding, so 1048575 bytes reads "1,024.00 KB" in an English locale.
  if (bytes < kMegabyte) return ScaledSize(bytes, kKilobyte, "KB");
  if (bytes < kGigabyte) return ScaledSize(bytes, kMegabyte, "MB");
  return ScaledSize(bytes, kGigabyte, "GB");
}

int ProgressPercent(int64_t currentMs, int64_t totalMs) {
  if (totalMs <= 0 || currentMs <= 0) return 0;
  // 100 is given only once the total is reached; 999 of 1000 gives 99.
  if (currentMs >= totalMs) return 100;
  // A 128-bit product cannot overflow.
  return static_cast<int>(static_cast<__int128>(currentMs) * 100 / totalMs);
}

}  // namespace ombrel
