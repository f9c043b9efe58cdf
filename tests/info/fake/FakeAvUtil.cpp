// A stand-in libavutil.so.57 for the FFmpeg binding tests: the right version and
// every libavutil function the binding wants except av_log_set_callback.
// Only looked up by name, never called (but for the version).
extern "C" {
unsigned avutil_version() { return (57u << 16) | (28u << 8) | 100u; }
void av_strstart() {}
void av_reduce() {}
void av_dict_get() {}
void av_dict_set() {}
}
