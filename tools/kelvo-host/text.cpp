/*
 * Turns command-line text into integers, seconds, bytes and GUIDs, and bytes, GUIDs and free text
 * into printable form. The parsers check the shape of the text before or while they build the
 * value, and throw with the caller's label and the offending text. No state is kept between calls,
 * and digits are compared as plain characters, so the locale does not affect parsing.
 */
#include "text.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace {

// Gives 0 to 15, or -1 for any other character, so callers can tell a bad digit from a zero.
int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Only ever clears ok, so parse_guid can pass one flag through a series of calls and test it once
// at the end. The caller must make sure that at + digits lies within s.
std::uint64_t hex_field(const std::string& s, std::size_t at, std::size_t digits, bool& ok) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const int d = hex_digit(s[at + i]);
        if (d < 0)
            ok = false;
        // Each digit moves the earlier ones up four bits: "7F" gives 7, then 7 * 16 + 15 = 127. A
        // bad digit counts as 0.
        v = v << 4 | static_cast<unsigned>(d < 0 ? 0 : d);
    }
    return v;
}

} // namespace

std::uint64_t parse_unsigned(const std::string& text, std::uint64_t low, std::uint64_t high,
                             const std::string& what) {
    const std::string range = " (" + std::to_string(low) + " to " + std::to_string(high) + ")";
    // Nineteen digits reach at most 10^19 - 1, below 2^64, so the loop cannot overflow. Leading
    // zeros count towards the limit.
    if (text.empty() || text.size() > 19)
        throw std::invalid_argument(what + " '" + text + "': not a whole number" + range);
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            throw std::invalid_argument(what + " '" + text + "': not a whole number" + range);
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (v < low || v > high)
        throw std::invalid_argument(what + " " + text + ": out of range" + range);
    return v;
}

double parse_seconds(const std::string& text, double high, const std::string& what) {
    char range[64];
    std::snprintf(range, sizeof range, " (0 to %g)", high);
    // Digits, then at most one point with digits after it: no sign, no
    // exponent, and read here, not by the C library, whose locale decides
    // what a decimal point is.
    const std::size_t point = text.find('.');
    // Without a point, find gives npos and substr takes the whole text.
    const std::string whole = text.substr(0, point);
    // A missing fraction becomes "0", but "5." leaves an empty one, which digits() refuses, as it
    // does the second point in "1.2.3".
    const std::string fraction = point == std::string::npos ? "0" : text.substr(point + 1);
    const auto digits = [](const std::string& s) {
        return !s.empty() && s.size() <= 19 &&
               s.find_first_not_of("0123456789") == std::string::npos;
    };
    if (!digits(whole) || !digits(fraction))
        throw std::invalid_argument(what + " '" + text + "': not a number of seconds" + range);
    const auto value = [](const std::string& s) {
        std::uint64_t v = 0;
        for (char c : s)
            v = v * 10 + static_cast<unsigned>(c - '0');
        return static_cast<double>(v);
    };
    // The fraction is scaled by its length, so leading zeros count: "1.05" is 1 + 5 / 100.
    const double v = value(whole) + value(fraction) / std::pow(10.0, fraction.size());
    if (v > high)
        throw std::invalid_argument(what + " " + text + ": out of range" + range);
    return v;
}

std::vector<unsigned char> parse_hex(const std::string& text, const std::string& what) {
    // An even length also guarantees that text[i + 1] exists in the loop.
    if (text.size() % 2 != 0)
        throw std::invalid_argument(what + " '" + text + "': an odd number of hex digits");
    std::vector<unsigned char> out;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = hex_digit(text[i]), lo = hex_digit(text[i + 1]);
        if (hi < 0 || lo < 0)
            throw std::invalid_argument(what + " '" + text + "': not hex digits");
        out.push_back(static_cast<unsigned char>(hi << 4 | lo));
    }
    return out;
}

GUID parse_guid(const std::string& text, const std::string& what) {
    std::string s = text;
    // Braces come off only as a pair; a lone one fails the length test below.
    if (s.size() == 38 && s.front() == '{' && s.back() == '}')
        s = s.substr(1, 36);
    // The length is tested first, so the dash positions and the fixed offsets below lie inside s.
    bool ok = s.size() == 36 && s[8] == '-' && s[13] == '-' && s[18] == '-' && s[23] == '-';
    GUID g{};
    if (ok) {
        g.Data1 = static_cast<std::uint32_t>(hex_field(s, 0, 8, ok));
        g.Data2 = static_cast<std::uint16_t>(hex_field(s, 9, 4, ok));
        g.Data3 = static_cast<std::uint16_t>(hex_field(s, 14, 4, ok));
        g.Data4[0] = static_cast<std::uint8_t>(hex_field(s, 19, 2, ok));
        g.Data4[1] = static_cast<std::uint8_t>(hex_field(s, 21, 2, ok));
        for (int i = 0; i < 6; ++i)
            g.Data4[2 + i] = static_cast<std::uint8_t>(hex_field(s, 24 + 2 * i, 2, ok));
    }
    if (!ok)
        throw std::invalid_argument(what + " '" + text +
                                    "': not a GUID ({XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX})");
    return g;
}

std::string format_guid(const GUID& g) {
    // The result takes 38 characters and a terminator.
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                  g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

std::string format_hex(const std::vector<unsigned char>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, are not taken for control characters
    // where char is signed.
    for (unsigned char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c == '"' || c == '\\')
            out += {'\\', static_cast<char>(c)};
        else if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else
            out += static_cast<char>(c);
    }
    return out + "\"";
}
