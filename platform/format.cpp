/*
 * Turns format strings and arguments into narrow text through the runtime, and into UTF-16 text
 * through an engine of its own. The wide entry points collect their variable arguments and pass
 * them to FormatWideCore, which copies plain text and takes the conversions one at a time. Numbers
 * are formatted narrow by the runtime from a rebuilt spec and then widened, while strings and
 * characters go straight to the output. A separate lookup turns a text style into a font code and
 * glyph height.
 */
#include "platform/format.h"

#include "platform/textenc.h"

#include <cstdio>

// The count leaves out the terminator and is negative when the runtime reports an error. vsprintf
// has no limit, so dest must hold the whole result.
int FormatNarrow(char* dest, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = std::vsprintf(dest, format, args);
    va_end(args);
    return n;
}

int FormatWide(char16_t* dest, const char* gbkFormat, ...) {
    // A GBK character of one or two bytes becomes one UTF-16 unit, so 255 bytes widen to at most
    // 255 units and both buffers have room for the terminator. A null format acts as an empty one.
    char narrow[256];
    int n = 0;
    if (gbkFormat != nullptr)
        for (; n < 255 && gbkFormat[n] != 0; ++n)
            narrow[n] = gbkFormat[n];
    narrow[n] = 0;
    char16_t wide[256];
    GbkToUnicode(narrow, wide);
    va_list args;
    va_start(args, gbkFormat);
    FormatWideCore(dest, wide, args);
    va_end(args);
    return 1;
}

int FormatWideFromWide(char16_t* dest, const char16_t* wideFormat, ...) {
    va_list args;
    va_start(args, wideFormat);
    FormatWideCore(dest, wideFormat, args);
    va_end(args);
    return 1;
}

// Variable arguments cannot be forwarded to another "..." function, so the body of
// FormatWideFromWide is repeated; a change to one belongs in both.
int FormatWideFromWideAlias(char16_t* dest, const char16_t* wideFormat, ...) {
    va_list args;
    va_start(args, wideFormat);
    FormatWideCore(dest, wideFormat, args);
    va_end(args);
    return 1;
}

namespace {

bool IsFlag(char16_t c) {
    return c == u'-' || c == u'+' || c == u'0' || c == u' ' || c == u'#';
}
bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Appends a narrow result widened unit by unit (the runtime's digits and signs are ASCII).
char16_t* AppendAscii(char16_t* out, const char* text) {
    // The cast to unsigned char keeps a byte above 0x7F from being sign-extended into a unit such
    // as 0xFFxx.
    while (*text != 0)
        *out++ = char16_t(static_cast<unsigned char>(*text++));
    return out;
}

// Spec text of one conversion for the runtime: "%", flags, width, precision, and the letter.
// The size letters are left out (N and F meant near and far; L is not the runtime's for
// integers). At most 15 characters: extra width or precision digits are dropped.
struct NarrowSpec {
    char text[16];
    int length;
};

void SpecPut(NarrowSpec* spec, char c) {
    if (spec->length < 14) spec->text[spec->length++] = c;
}

void SpecPutNumber(NarrowSpec* spec, int value) {
    char digits[16];
    int n = std::snprintf(digits, sizeof digits, "%d", value);
    for (int i = 0; i < n; ++i)
        SpecPut(spec, digits[i]);
}

} // namespace

int FormatWideCore(char16_t* dest, const char16_t* wideFormat, va_list arguments) {
    if (dest == nullptr) return 1;
    va_list args;
    // The walk uses up a copy, so the caller's list stays where it was and the caller still ends
    // it. Early exits leave the loop rather than return, so the terminator and va_end below are
    // reached.
    va_copy(args, arguments);
    char16_t* out = dest;
    const char16_t* f = wideFormat != nullptr ? wideFormat : u"";
    while (*f != 0) {
        if (*f != u'%') {
            *out++ = *f++;
            continue;
        }
        // Kept at the "%" so that an unknown conversion can be echoed whole.
        const char16_t* start = f++;
        if (*f == 0) break; // a lone "%" ends the output
        if (*f == u'%') {
            *out++ = u'%';
            ++f;
            continue;
        }
        // Width and precision affect only the number conversions. Strings, characters and pointers
        // step over them, though a "*" still takes its int argument.
        NarrowSpec spec{};
        SpecPut(&spec, '%');
        while (IsFlag(*f))
            SpecPut(&spec, char(*f++));
        if (*f == u'*') {
            // A negative width brings its minus sign along: -5 for "%*d" gives "%-5d",
            // left-justified in 5 columns.
            SpecPutNumber(&spec, va_arg(args, int));
            ++f;
        } else {
            while (IsDigit(*f))
                SpecPut(&spec, char(*f++));
        }
        if (*f == u'.') {
            SpecPut(&spec, '.');
            ++f;
            if (*f == u'*') {
                SpecPutNumber(&spec, va_arg(args, int));
                ++f;
            } else {
                while (IsDigit(*f))
                    SpecPut(&spec, char(*f++));
            }
        }
        char16_t size = 0;
        if (*f == u'N' || *f == u'F' || *f == u'L' || *f == u'h' || *f == u'l') size = *f++;
        char16_t letter = *f;
        if (letter == 0) break;
        ++f;
        char result[128];
        switch (letter) {
        case u'd':
        case u'i':
        case u'o':
        case u'u':
        case u'x':
        case u'X': {
            int value = va_arg(args, int);
            // The h is not passed on to the runtime, so the value is narrowed here: 40000 under
            // "%hd" prints as -25536, and -1 under "%hu" as 65535.
            if (size == u'h')
                value =
                    letter == u'd' || letter == u'i' ? int(int16_t(value)) : int(uint16_t(value));
            SpecPut(&spec, char(letter));
            spec.text[spec.length] = 0;
            std::snprintf(result, sizeof result, spec.text, value);
            out = AppendAscii(out, result);
            break;
        }
        case u'f':
        case u'e':
        case u'E':
        case u'g':
        case u'G': {
            double value = va_arg(args, double);
            SpecPut(&spec, char(letter));
            spec.text[spec.length] = 0;
            std::snprintf(result, sizeof result, spec.text, value);
            out = AppendAscii(out, result);
            break;
        }
        case u's':
        case u'S': {
            // Plain S means narrow text and plain s wide text; h or l overrides either letter.
            bool narrowText = size == u'h' || (letter == u'S' && size != u'l');
            if (narrowText) {
                const char* text = va_arg(args, const char*);
                if (text == nullptr) {
                    out = AppendAscii(out, "(null)");
                } else {
                    // The conversion writes directly at the output position. The scan then stops
                    // on its terminator, which the next unit overwrites.
                    GbkToUnicode(text, out);
                    while (*out != 0)
                        ++out;
                }
            } else {
                const char16_t* text = va_arg(args, const char16_t*);
                if (text == nullptr) {
                    out = AppendAscii(out, "(null)");
                } else {
                    while (*text != 0)
                        *out++ = *text++;
                }
            }
            break;
        }
        case u'c':
        case u'C': {
            int value = va_arg(args, int);
            // Sign extension changes bytes from 0x80 up: 0xE9 becomes unit 0xFFE9, while ASCII
            // stays as it is.
            bool byteWide = size == u'h' || (letter == u'c' && size != u'l');
            *out++ = byteWide ? char16_t(int16_t(static_cast<signed char>(value & 0xFF)))
                              : char16_t(value & 0xFFFF);
            break;
        }
        case u'p': {
            void* value = va_arg(args, void*);
            std::snprintf(result, sizeof result, "%p", value);
            out = AppendAscii(out, result);
            break;
        }
        default:
            // Unknown conversion: shown as written, no argument taken.
            while (start != f)
                *out++ = *start++;
            break;
        }
    }
    *out = 0;
    va_end(args);
    return 1;
}

// Styles without a case, such as 0 or 2, get code 20 and 28 pixels. Style 5 returns code 5 and
// stores 20.
int32_t GetFontCodeOfStyle(int32_t style, int32_t* height) {
    int32_t code = 20;
    int32_t pixels = 28;
    switch (style) {
    case 1:
        code = 10;
        pixels = 24;
        break;
    case 5:
        code = 5;
        pixels = 20;
        break;
    case 6:
        code = 3;
        pixels = 16;
        break;
    case 7:
        code = 2;
        pixels = 14;
        break;
    case 8:
        code = 1;
        pixels = 12;
        break;
    default:
        break;
    }
    if (height != nullptr) *height = pixels;
    return code;
}
