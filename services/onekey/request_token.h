// The one-time token of the service's requests: an MD5 over the caller's identifier, the
// request's time stamp and a fixed text and fill byte that the service shares (configuration
// entries 112 and 113, never logged).
#pragma once

#include <cstdint>

// The token of identifier and time stamp: 6 lowercase hex characters in a static buffer that
// the next call overwrites. Null texts count as empty.
const char* MakeRequestOtp(const char* identifier, const char* timestamp);
// The same with the fixed text (at most 13 characters used) and fill byte given.
const char* MakeRequestOtpWith(const char* identifier, const char* timestamp, const char* fixedText,
                               uint8_t fill);
// out (33 bytes): the MD5 digest of the bytes as 32 lowercase hex characters.
char* MakeMd5HexText(const void* bytes, uint32_t length, char* out);
// out (2 x count + 1 bytes): two lowercase hex characters a byte, high nibble first.
char* BytesToHexText(const uint8_t* bytes, uint32_t count, char* out);
