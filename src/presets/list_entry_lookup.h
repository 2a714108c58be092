// Finding the list entry a stored preset value selects.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ombrel {

// Index of the entry equal to stored when ASCII letter case is ignored, -1
// when there is none. Blanks count: "320x240" is no "320 x 240".
int FindListEntry(const std::vector<std::string>& list, const std::string& stored);

// The channel-list entry a stored Channels value selects: the value itself
// when it indexes the list, else -1.
int FindChannelEntry(int channels, std::size_t channelCount);

}  // namespace ombrel
