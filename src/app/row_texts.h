// The texts of the job list's cells: durations, sizes and progress.
#pragma once

#include <cstdint>
#include <string>

namespace ombrel {

// "H:MM:SS" (hours without leading zeros: "0:05:09", "12:00:00"); empty for
// 0 or less.
std::string TimeText(int64_t seconds);

// Below 1024 the number of bytes followed by "B" ("512B", negatives too);
// above, KB, MB or GB with two decimals and the thousands separators of the
// default locale (QLocale()): "1.50 KB", "1,024.00 MB".
std::string SizeText(int64_t bytes);

// currentMs * 100 / totalMs, rounded towards zero and without overflow; 0
// when totalMs is 0 or less, never above 100 nor below 0.
int ProgressPercent(int64_t currentMs, int64_t totalMs);

}  // namespace ombrel
