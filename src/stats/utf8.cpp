/*
 * Converts between UTF-8, UTF-16 and code points, putting U+FFFD in place of malformed input
 * instead of failing. Decoding classifies a lead byte, checks the bytes after it against their
 * ranges and writes one or two UTF-16 units; the string overload runs the same decoder over a
 * buffer it sizes itself. For the other direction a caller can loop NextCodePoint over the text
 * and pass each result to AppendUtf8.
 */
#include "stats/utf8.h"

namespace tidewatch::stats {

namespace {

constexpr char16_t kReplacement = static_cast<char16_t>(kReplacementCharacter);

struct LeadByte {
  int continuationCount;  // -1: not a lead byte
  uint8_t secondLow;      // the second byte's range narrows to rule out overlong forms,
  uint8_t secondHigh;     // surrogates and code points above U+10FFFF
  uint8_t payloadMask;
};

LeadByte Classify(uint8_t byte) {
  if (byte >= 0xC2 && byte <= 0xDF)
    return {1, 0x80, 0xBF, 0x1F};
  if (byte == 0xE0)
    return {2, 0xA0, 0xBF, 0x0F};
  if (byte == 0xED)
    return {2, 0x80, 0x9F, 0x0F};
  if (byte >= 0xE1 && byte <= 0xEF)
    return {2, 0x80, 0xBF, 0x0F};
  if (byte == 0xF0)
    return {3, 0x90, 0xBF, 0x07};
  if (byte >= 0xF1 && byte <= 0xF3)
    return {3, 0x80, 0xBF, 0x07};
  if (byte == 0xF4)
    return {3, 0x80, 0x8F, 0x07};
  // What remains cannot start a multi-byte sequence: stray continuation bytes, C0 and C1 (overlong
  // only) and F5 upwards. ASCII would land here too, but the decoder handles it first.
  return {-1, 0, 0, 0};
}

}  // namespace

size_t DecodeUtf8(std::span<const uint8_t> bytes, std::span<char16_t> out) {
  size_t written = 0;
  size_t at = 0;
  while (at < bytes.size() && written < out.size()) {
    const uint8_t lead = bytes[at];
    if (lead < 0x80) {
      out[written++] = lead;
      ++at;
      continue;
    }
    const LeadByte kind = Classify(lead);
    if (kind.continuationCount < 0) {
      out[written++] = kReplacement;
      ++at;
      continue;
    }
    char32_t codePoint = lead & kind.payloadMask;
    size_t next = at + 1;
    bool complete = true;
    for (int k = 0; k < kind.continuationCount; ++k, ++next) {
      const uint8_t low = k == 0 ? kind.secondLow : uint8_t{0x80};
      const uint8_t high = k == 0 ? kind.secondHigh : uint8_t{0xBF};
      if (next >= bytes.size() || bytes[next] < low || bytes[next] > high) {
        complete = false;
        break;
      }
      // E2 82 AC grows from 0x2 to 0x82 to 0x20AC.
      codePoint = (codePoint << 6) | (bytes[next] & 0x3Fu);
    }
    if (!complete) {
      out[written++] = kReplacement;
    } else if (codePoint > 0xFFFF) {
      // Leaves one unit unused rather than writing half a pair.
      if (written + 2 > out.size()) {
        break;
      }
      for (const char16_t unit : SurrogatePair(codePoint)) {
        out[written++] = unit;
      }
    } else {
      out[written++] = static_cast<char16_t>(codePoint);
    }
    // After a failure `next` is still on the byte that did not fit, so that byte is decoded
    // afresh: E2 82 41 gives U+FFFD, then "A".
    at = next;
  }
  return written;
}

std::u16string DecodeUtf8(std::string_view text) {
  // Never more units than bytes: a four-byte character gives two, every other sequence one.
  std::u16string decoded(text.size(), u'\0');
  decoded.resize(DecodeUtf8(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
      decoded));
  return decoded;
}

char32_t NextCodePoint(std::u16string_view text, size_t& at) {
  // `at` must be below text.size(); nothing checks it here.
  const char32_t unit = text[at++];
  if (IsHighSurrogate(unit) && at < text.size() && IsLowSurrogate(text[at])) {
    const char32_t low = text[at++];
    // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
    return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
  }
  return IsSurrogate(unit) ? kReplacementCharacter : unit;
}

void AppendUtf8(std::string& out, char32_t codePoint) {
  if (IsSurrogate(codePoint) || codePoint > 0x10FFFF) {
    codePoint = kReplacementCharacter;
  }
  const auto put = [&out](char32_t byte) { out.push_back(static_cast<char>(byte)); };
  if (codePoint < 0x80) {
    put(codePoint);
  } else if (codePoint < 0x800) {
    put(0xC0 | (codePoint >> 6));
    put(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    put(0xE0 | (codePoint >> 12));
    put(0x80 | ((codePoint >> 6) & 0x3F));
    put(0x80 | (codePoint & 0x3F));
  } else {
    // U+1F600 comes out as F0 9F 98 80.
    put(0xF0 | (codePoint >> 18));
    put(0x80 | ((codePoint >> 12) & 0x3F));
    put(0x80 | ((codePoint >> 6) & 0x3F));
    put(0x80 | (codePoint & 0x3F));
  }
}

}  // namespace tidewatch::stats
