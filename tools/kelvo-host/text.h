// Numbers, bytes and GUIDs as the command line gives them and as the program
// prints them. Parsers are strict: the whole text must be the value, or they
// throw std::invalid_argument with a message fit for one error line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/platform.h"

// A decimal integer in [low, high]; `what` names it in the error ("--level").
std::uint64_t parse_unsigned(const std::string& text, std::uint64_t low, std::uint64_t high,
                             const std::string& what);

// A number of seconds in [0, high], whole or with a decimal fraction ("0.5");
// `what` names it in the error ("--close-after").
double parse_seconds(const std::string& text, double high, const std::string& what);

// Bytes as hex digits, two per byte ("64", "0a0b"); empty text is no bytes.
std::vector<unsigned char> parse_hex(const std::string& text, const std::string& what);

// {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, braces optional, any case.
GUID parse_guid(const std::string& text, const std::string& what);

std::string format_guid(const GUID& g);                          // upper case, in braces
std::string format_hex(const std::vector<unsigned char>& bytes); // "64", "0a0b"; "" if empty

// Text shown inside double quotes: control characters escaped, so an about
// text's trailing newline is visible.
std::string quoted(const std::string& text);
