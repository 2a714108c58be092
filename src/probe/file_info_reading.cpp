/*
 * Fills the file record in one pass, timing and bit rate from the context itself and the rest from
 * its metadata tags.
 */
#include "probe/file_info_reading.h"

#include "binding/saturating_int.h"
#include "media/stated_length.h"
#include "probe/metadata_values.h"

namespace ombrel {

ProbeFileInfo ReadFileInfo(const AVFormatContext& context) {
  const AVDictionary* tags = context.metadata;
  ProbeFileInfo info;
  info.StartTime = context.start_time;
  info.Duration = DurationFromStart(context);
  info.BitRate = SaturatingInt(context.bit_rate);
  info.Timestamp = CreationTimeSeconds(tags);
  StoreFixedText(info.Title, MetadataText(tags, "title"));
  StoreFixedText(info.Author, MetadataText(tags, "artist"));
  StoreFixedText(info.Copyright, MetadataText(tags, "copyright"));
  StoreFixedText(info.Comment, MetadataText(tags, "comment"));
  StoreFixedText(info.Album, MetadataText(tags, "album"));
  info.Year = LeadingNumber(MetadataText(tags, "date"));
  info.Track = LeadingNumber(MetadataText(tags, "track"));
  // The genre field has 32 bytes and its last one stays zero, so a genre of 40 ASCII letters is
  // cut to 31.
  StoreFixedText(info.Genre, MetadataText(tags, "genre"));
  return info;
}

}  // namespace ombrel
