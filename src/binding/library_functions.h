// Names of every media library function the program calls, one list per
// shared object, in binding order. Each list is an X-macro: X(name).
//
// This header holds names only (no library headers).
#pragma once

// The user of a list supplies X, which is applied to name after name with nothing in between, so
// its expansion has to bring its own comma or semicolon. FillTable looks slots up by exact name
// and stops at the first one it cannot find; that fails BindMediaLibraries, which then unloads
// everything, so one misspelt slot name leaves no library usable. Functions the headers define
// inline export no symbol to look up, hence the rebuilt ones in inline_helpers. The packet and
// bitstream filter functions belong here because libavcodec exports them, not libavutil.
#define OMBREL_AVCODEC_FUNCTIONS(X)  \
  X(avcodec_version)                 \
  X(avcodec_get_class)               \
  X(avcodec_alloc_context3)          \
  X(avcodec_free_context)            \
  X(avcodec_parameters_alloc)        \
  X(avcodec_parameters_free)         \
  X(avcodec_parameters_copy)         \
  X(avcodec_parameters_to_context)   \
  X(avcodec_parameters_from_context) \
  X(avcodec_find_encoder)            \
  X(avcodec_find_decoder)            \
  X(avcodec_find_encoder_by_name)    \
  X(avcodec_find_decoder_by_name)    \
  X(av_codec_is_encoder)             \
  X(av_codec_is_decoder)             \
  X(av_codec_iterate)                \
  X(avcodec_get_name)                \
  X(avcodec_descriptor_get)          \
  X(avcodec_open2)                   \
  X(avcodec_close)                   \
  X(avcodec_send_packet)             \
  X(avcodec_receive_frame)           \
  X(avcodec_send_frame)              \
  X(avcodec_receive_packet)          \
  X(avcodec_flush_buffers)           \
  X(avcodec_decode_subtitle2)        \
  X(avcodec_encode_subtitle)         \
  X(avsubtitle_free)                 \
  X(avcodec_string)                  \
  X(av_get_bits_per_sample)          \
  X(av_get_exact_bits_per_sample)    \
  X(av_get_audio_frame_duration2)    \
  X(av_packet_alloc)                 \
  X(av_packet_free)                  \
  X(av_packet_ref)                   \
  X(av_packet_unref)                 \
  X(av_packet_move_ref)              \
  X(av_packet_make_writable)         \
  X(av_packet_rescale_ts)            \
  X(av_packet_get_side_data)         \
  X(av_packet_new_side_data)         \
  X(av_new_packet)                   \
  X(av_shrink_packet)                \
  X(av_grow_packet)                  \
  X(av_bsf_get_by_name)              \
  X(av_bsf_alloc)                    \
  X(av_bsf_init)                     \
  X(av_bsf_send_packet)              \
  X(av_bsf_receive_packet)           \
  X(av_bsf_free)

// The buffer source and sink functions are exported by libavfilter although their names start with
// plain av_. A graph gets its filters and links first, then avfilter_graph_config, and frames can
// pass only after that. The av_buffersink_get_ queries for size, format and time base describe the
// negotiated output, so they come after it too. What av_buffersrc_parameters_alloc returns is
// released with av_free from the libavutil list.
#define OMBREL_AVFILTER_FUNCTIONS(X) \
  X(avfilter_version)                \
  X(avfilter_get_by_name)            \
  X(avfilter_graph_alloc)            \
  X(avfilter_graph_free)             \
  X(avfilter_graph_create_filter)    \
  X(avfilter_graph_parse_ptr)        \
  X(avfilter_graph_config)           \
  X(avfilter_inout_alloc)            \
  X(avfilter_inout_free)             \
  X(avfilter_link)                   \
  X(av_buffersrc_add_frame_flags)    \
  X(av_buffersrc_close)              \
  X(av_buffersrc_parameters_alloc)   \
  X(av_buffersrc_parameters_set)     \
  X(av_buffersink_get_frame)         \
  X(av_buffersink_get_frame_flags)   \
  X(av_buffersink_get_time_base)     \
  X(av_buffersink_get_w)             \
  X(av_buffersink_get_h)             \
  X(av_buffersink_get_format)

// av_codec_get_id and av_codec_get_tag stand here because they look up a container's tag tables,
// unlike av_codec_iterate, which libavcodec exports. Writing goes header, packets, trailer. The
// two packet writers differ in ownership: av_interleaved_write_frame takes over the reference of a
// counted packet, while av_write_frame leaves it with the caller, who still has to drop it. An
// opened input is ended with avformat_close_input; an output context goes through
// avformat_free_context, and a handle from avio_open is closed separately with avio_closep.
#define OMBREL_AVFORMAT_FUNCTIONS(X) \
  X(avformat_version)                \
  X(avformat_get_class)              \
  X(avformat_alloc_context)          \
  X(avformat_free_context)           \
  X(avformat_alloc_output_context2)  \
  X(av_find_input_format)            \
  X(av_guess_format)                 \
  X(av_guess_codec)                  \
  X(av_muxer_iterate)                \
  X(av_demuxer_iterate)              \
  X(avformat_query_codec)            \
  X(av_codec_get_id)                 \
  X(av_stream_get_side_data)         \
  X(av_codec_get_tag)                \
  X(avformat_open_input)             \
  X(avformat_close_input)            \
  X(avformat_find_stream_info)       \
  X(av_probe_input_buffer2)          \
  X(av_find_best_stream)             \
  X(av_guess_frame_rate)             \
  X(av_read_frame)                   \
  X(av_seek_frame)                   \
  X(avformat_seek_file)              \
  X(av_read_pause)                   \
  X(av_read_play)                    \
  X(avformat_new_stream)             \
  X(avformat_write_header)           \
  X(av_interleaved_write_frame)      \
  X(av_write_frame)                  \
  X(av_write_trailer)                \
  X(av_filename_number_test)         \
  X(av_dump_format)                  \
  X(av_sdp_create)                   \
  X(av_pkt_dump_log2)                \
  X(avio_open)                       \
  X(avio_open2)                      \
  X(avio_closep)                     \
  X(avio_alloc_context)              \
  X(avio_context_free)               \
  X(avio_seek)                       \
  X(avio_size)                       \
  X(avio_flush)                      \
  X(avio_find_protocol_name)

// libavutil is loaded first because the other libraries link against it and it needs none of them.
// On a handle, dlsym also searches what that library depends on, so a libavutil name in another
// list could still resolve, but a name of another library put in this one would not. The log code
// relies on av_log_set_callback, av_log_get_level and av_log_set_level, and the fraction helpers
// on av_reduce. Memory from av_malloc, av_mallocz or av_strdup goes back through av_free or
// av_freep, not the C runtime's free.
#define OMBREL_AVUTIL_FUNCTIONS(X) \
  X(avutil_version)                \
  X(av_log_set_callback)           \
  X(av_log_default_callback)       \
  X(av_log_get_level)              \
  X(av_log_set_level)              \
  X(av_log)                        \
  X(av_default_item_name)          \
  X(av_strerror)                   \
  X(av_strlcpy)                    \
  X(av_strstart)                   \
  X(av_strdup)                     \
  X(av_malloc)                     \
  X(av_mallocz)                    \
  X(av_realloc)                    \
  X(av_free)                       \
  X(av_freep)                      \
  X(av_reduce)                     \
  X(av_gcd)                        \
  X(av_rescale)                    \
  X(av_rescale_rnd)                \
  X(av_rescale_q)                  \
  X(av_rescale_q_rnd)              \
  X(av_compare_ts)                 \
  X(av_gettime)                    \
  X(av_gettime_relative)           \
  X(av_usleep)                     \
  X(av_get_media_type_string)      \
  X(av_get_picture_type_char)      \
  X(av_opt_find)                   \
  X(av_opt_set)                    \
  X(av_opt_set_int)                \
  X(av_opt_set_bin)                \
  X(av_opt_get)                    \
  X(av_opt_get_int)                \
  X(av_opt_set_dict)               \
  X(av_dict_set)                   \
  X(av_dict_get)                   \
  X(av_dict_count)                 \
  X(av_dict_copy)                  \
  X(av_dict_free)                  \
  X(av_parse_video_rate)           \
  X(av_parse_video_size)           \
  X(av_parse_time)                 \
  X(av_get_pix_fmt)                \
  X(av_get_pix_fmt_name)           \
  X(av_get_pix_fmt_string)         \
  X(av_pix_fmt_desc_get)           \
  X(av_get_sample_fmt)             \
  X(av_get_sample_fmt_name)        \
  X(av_get_sample_fmt_string)      \
  X(av_get_bytes_per_sample)       \
  X(av_sample_fmt_is_planar)       \
  X(av_get_packed_sample_fmt)      \
  X(av_samples_get_buffer_size)    \
  X(av_samples_set_silence)        \
  X(av_channel_layout_default)     \
  X(av_channel_layout_copy)        \
  X(av_channel_layout_uninit)      \
  X(av_channel_layout_compare)     \
  X(av_channel_layout_describe)    \
  X(av_frame_alloc)                \
  X(av_frame_free)                 \
  X(av_frame_ref)                  \
  X(av_frame_unref)                \
  X(av_frame_get_buffer)           \
  X(av_frame_make_writable)        \
  X(av_frame_copy_props)           \
  X(av_frame_apply_cropping)       \
  X(av_display_rotation_get)       \
  X(av_image_alloc)                \
  X(av_image_fill_arrays)          \
  X(av_image_fill_linesizes)       \
  X(av_image_get_buffer_size)      \
  X(av_image_copy)                 \
  X(av_audio_fifo_alloc)           \
  X(av_audio_fifo_free)            \
  X(av_audio_fifo_write)           \
  X(av_audio_fifo_read)            \
  X(av_audio_fifo_size)            \
  X(av_audio_fifo_drain)

// There are two ways to a scaler: sws_getContext does everything in one call, while
// sws_alloc_context leaves room to set options before sws_init_context. sws_getCachedContext hands
// back the given context if its parameters still match, else frees it and makes another, so the
// caller must replace its old pointer with the result.
#define OMBREL_SWSCALE_FUNCTIONS(X) \
  X(swscale_version)                \
  X(sws_get_class)                  \
  X(sws_alloc_context)              \
  X(sws_init_context)               \
  X(sws_getContext)                 \
  X(sws_getCachedContext)           \
  X(sws_scale)                      \
  X(sws_freeContext)

// swr_alloc_set_opts2 only stores the formats, layouts and rates; swr_init has to follow before
// swr_convert. A resampler holds samples back, so output lengths vary from call to call:
// swr_get_out_samples gives an upper bound for sizing the buffer, and swr_convert with null input
// drains what is left at the end.
#define OMBREL_SWRESAMPLE_FUNCTIONS(X) \
  X(swresample_version)                \
  X(swr_alloc_set_opts2)               \
  X(swr_init)                          \
  X(swr_convert)                       \
  X(swr_get_delay)                     \
  X(swr_get_out_samples)               \
  X(swr_set_compensation)              \
  X(swr_free)
