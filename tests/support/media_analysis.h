// Everything the tests use to check media files by decoding them.
#pragma once

#include "support/audio_analysis.h"
#include "support/media_input.h"
#include "support/media_summary.h"
#include "support/subtitle_cues.h"
#include "support/sync_analysis.h"
#include "support/tone_analysis.h"
#include "support/video_analysis.h"
