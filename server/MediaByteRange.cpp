/*
 * Decides how a Range value is answered: which bytes, what Content-Range text, served or refused.
 * Decide reads the bounds into Start and End, then takes one of two paths. When Complete is set
 * and the size is positive, CompleteTable applies plain HTTP rules. Otherwise Table accepts an end
 * inside the size and leaves the rest to SizeKnown or SizeUnknown, which follow the size-trick
 * mode. All of them work on the object's own fields, so one object serves one request and Complete
 * must be set first.
 */
#include "server/MediaByteRange.h"

#include <cinttypes>
#include <limits>

#include "common/StringUtils.h"
#include "kit/LogManager.h"
#include "kit/Result.h"

namespace {

// Both bounds are inclusive; `total` is whatever is announced, so it may be the device's maximum
// rather than a real length.
std::string Span(int64_t first, int64_t last, int64_t total) {
  return vxm::Format("bytes %" PRId64 "-%" PRId64 "/%" PRId64, first, last, total);
}
std::string OpenSpan(int64_t first, int64_t last) {
  return vxm::Format("bytes %" PRId64 "-%" PRId64 "/*", first, last);
}

}  // namespace

// " 42" gives 42; an empty or blank text, a sign or a trailing blank is invalid. `value` is
// written only on success.
int CMediaByteRange::ParseBound(std::string_view text, int64_t& value) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i == text.size())
    return KIT_ERROR_INVALID_PARAMETERS;
  uint64_t number = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9')
      return KIT_ERROR_INVALID_PARAMETERS;
    const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
    // Tested before multiplying, so `number` never passes the signed maximum: 922337203685477580
    // may still take a 7 but not an 8.
    if (number > (static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) - digit) / 10)
      return KIT_ERROR_OVERFLOW;
    number = number * 10 + digit;
  }
  value = static_cast<int64_t>(number);
  return KIT_SUCCESS;
}

// Bounds are inclusive, so 0 to 499 is 500 bytes; 0 to INT64_MAX gives -1, since adding one
// overflows.
int64_t CMediaByteRange::Length(int64_t first, int64_t last) {
  int64_t length = 0;
  if (__builtin_sub_overflow(last, first, &length) || __builtin_add_overflow(length, 1, &length)) return -1;
  return length;
}

// A Range that cannot be read (another unit, no "-", a bound that is no
// number) is ignored, as HTTP lets a server do: the whole answer goes.
CMediaByteRange::EOutcome CMediaByteRange::Decide(std::string_view value, int64_t size, int mode, int64_t maximum,
                                                  int itemType) {
  LOG_VXMM(LOG_FINE, "stream size: %lld", static_cast<long long>(size));
  if (!vxm::StartsWithNoCase(value, "bytes=")) {
    LOG_VXMM(LOG_INFO, "unknown range spec ignored");
    return EOutcome::Ignored;
  }
  std::string_view spec = value.substr(6);
  if (spec.find(',') != std::string_view::npos) {
    LOG_VXMM(LOG_INFO, "multi-range requests not supported");
    Text = size == 0 ? "bytes */*" : vxm::Format("bytes */%" PRId64, size);
    return EOutcome::MultiRange;
  }
  const size_t dash = spec.find('-');
  if (dash == std::string_view::npos) {
    LOG_VXMM(LOG_INFO, "invalid syntax, range ignored");
    return EOutcome::Ignored;
  }
  // The end is read before the start, so an unreadable start can leave End and HasEnd set on an
  // Ignored outcome.
  if (dash + 1 < spec.size()) {
    if ((ParseResult = ParseBound(spec.substr(dash + 1), End)) != KIT_SUCCESS) {
      LOG_VXMM(LOG_INFO, "failed to parse range end, range ignored");
      return EOutcome::Ignored;
    }
    HasEnd = true;
  }
  if (dash > 0) {
    if ((ParseResult = ParseBound(spec.substr(0, dash), Start)) != KIT_SUCCESS) {
      LOG_VXMM(LOG_INFO, "failed to parse range start, range ignored");
      return EOutcome::Ignored;
    }
    HasStart = true;
  }
  if (!HasStart && !HasEnd) {
    LOG_VXMM(LOG_INFO, "invalid range ignored");
    return EOutcome::Ignored;
  }
  if (Complete && size > 0) return CompleteTable(size);
  // Taken before the adjustments below, which may overwrite End and hide that the client sent the
  // bounds reversed.
  const bool reversed = HasStart && HasEnd && End < Start;
  if (!HasStart) {
    if (HasEnd && size >= End) {
      // A suffix range: "bytes=-500" of 2000 becomes 1500-1999. "bytes=-0" becomes 2000-1999,
      // which Table refuses.
      Start = size - End;
      End = size - 1;
    }
  } else if ((!HasEnd || End == size) && size != 0) {
    // An open range, or an end one past the last byte, stops at the last byte: "500-" and
    // "500-2000" of 2000 both give 500-1999.
    End = size - 1;
  }
  LOG_VXMM(LOG_FINE, "final range: start=%lld (%d), end=%lld (%d), ss=%lld", static_cast<long long>(Start),
           HasStart ? 1 : 0, static_cast<long long>(End), HasEnd ? 1 : 0, static_cast<long long>(size));
  if (reversed) {
    LOG_VXMM(LOG_FINE, "end before start");
    Text = size > 0 ? vxm::Format("bytes */%" PRId64, size) : "";
    return EOutcome::Refused;
  }
  return Table(size, mode, maximum, itemType);
}

// A whole length known: the bytes asked for that exist, or 416 with the length.
CMediaByteRange::EOutcome CMediaByteRange::CompleteTable(int64_t size) {
  // Refused: the players that take a refusal as a partial answer get the whole file.
  const auto refuse = [&] {
    Text = vxm::Format("bytes */%" PRId64, size);
    Start = 0;
    End = size - 1;
    return EOutcome::Refused;
  };
  if (!HasStart) {  // the last End bytes
    if (End == 0) return refuse();
    // A suffix longer than the file means all of it: "-3000" of 2000 gives 0-1999.
    Start = End >= size ? 0 : size - End;
    End = size - 1;
  } else if ((HasEnd && End < Start) || Start >= size) {
    return refuse();
  } else if (!HasEnd || End >= size) {
    // An end past the file is cut to the last byte, not refused.
    End = size - 1;
  }
  Text = Span(Start, End, size);
  LOG_VXMM(LOG_FINE, "final range: start=%lld, end=%lld, of %lld", static_cast<long long>(Start),
           static_cast<long long>(End), static_cast<long long>(size));
  return EOutcome::Satisfied;
}

CMediaByteRange::EOutcome CMediaByteRange::Table(int64_t size, int mode, int64_t maximum, int itemType) {
  if (End < Start) {
    LOG_VXMM(LOG_FINE, "start > end");
    return EOutcome::Refused;
  }
  // With an unknown size of 0 this cannot hold for an end of 0 or more, so such ranges go on to
  // SizeUnknown.
  if (End < size)
    return EOutcome::Satisfied;
  LOG_VXMM(LOG_FINE, "end >= ss");
  return size > 0 ? SizeKnown(size, mode, maximum) : SizeUnknown(mode, maximum, itemType);
}

CMediaByteRange::EOutcome CMediaByteRange::SizeKnown(int64_t size, int mode, int64_t maximum) {
  LOG_VXMM(LOG_FINE, "ss > 0");
  if (Start > 0 && HasEnd) {
    LOG_VXMM(LOG_FINE, "start > 0 and end");
    // The end passed the size, so the text names what exists: 500-1500 of 1000 gives "bytes
    // 500-999/1000", and a start beyond the size falls back to 0.
    if (Start >= size) Start = 0;
    End = size - 1;
    Text = Span(Start, End, size);
    return EOutcome::Refused;
  }
  LOG_VXMM(LOG_FINE, "start is 0 or no end");
  if (!HasEnd)
    return EOutcome::Satisfied;
  End = size - 1;
  // The end is real but the total is the announced maximum; mode 5 below stretches the end to that
  // maximum too.
  if (AnnouncesMaximum(mode)) {
    Text = Span(Start, End, maximum);
    return EOutcome::Satisfied;
  }
  if (mode == 5) {
    Text = Span(Start, maximum - 1, maximum);
    return EOutcome::Satisfied;
  }
  Text = OpenSpan(Start, End);
  return EOutcome::Refused;
}

CMediaByteRange::EOutcome CMediaByteRange::SizeUnknown(int mode, int64_t maximum, int itemType) {
  LOG_VXMM(LOG_FINE, "ss is 0, starting from %d", static_cast<int>(Start));
  if (Start == 0) {
    if (HasEnd)
      return EOutcome::Satisfied;
    // An open range from 0 is served only by modes that have a maximum to announce as the total.
    if (!AnnouncesMaximum(mode) && mode != 5)
      return EOutcome::Refused;
    Text = Span(0, maximum - 1, maximum);
    return EOutcome::Satisfied;
  }
  if (AnnouncesMaximum(mode)) {
    Text = Span(Start, End, maximum);
    // The same text goes out either way; the item type only decides between served and refused.
    return itemType == 50 ? EOutcome::Satisfied : EOutcome::Refused;
  }
  Text = mode == 5 ? Span(Start, maximum - 1, maximum) : OpenSpan(Start, End);
  return EOutcome::Refused;
}
