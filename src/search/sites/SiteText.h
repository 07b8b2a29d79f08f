#pragma once
// Text helpers shared by the search-site page parsers: cutting between
// markers, HTML entities, the size rule and age texts.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/Strings.h"
#include "search/sites/SiteRow.h"

namespace vexlo {

// The text after the first `from` (at or after pos) up to the next `to`;
// up to the end when `to` is missing; npos-free: empty when `from` is missing.
std::string_view cutBetween(std::string_view s, std::string_view from, std::string_view to, std::size_t pos = 0);
// True when `what` occurs in s. Markers are found without regard to ASCII case
// here and in cutBetween and pieces: pages write their tags in either case.
inline bool holds(std::string_view s, std::string_view what) { return findNoCase(s, what) != std::string_view::npos; }

// Named HTML entities (the common Latin-1 set), "&#N;" and "&#xN;" decoded
// to UTF-8; unknown or broken references stay as they are.
std::string htmlDecode(std::string_view text);
// Removes every "<...>" tag.
std::string stripTags(std::string_view text);

enum class SizeUnits { Common, WithBytes };
// The size rule: the lower-case text is searched for "mb", else "gb", else
// "kb" (WithBytes: then "byte", then "b"); the number before the unit ("." as
// decimal sign) times 1024^2, 1024^3, 1024 or 1, rounded. 1 when no unit or number.
std::int64_t siteSizeBytes(std::string_view text, SizeUnits units = SizeUnits::Common);

// "Nd", "Nh", "Nm" (decimals allowed) in minutes; 1 when the number is unreadable.
int siteAgeMinutes(std::string_view text);

// The pieces of s from each `open` to the following `close` (close excluded),
// at most `limit` of them.
std::vector<std::string_view> pieces(std::string_view s, std::string_view open, std::string_view close,
                                     std::size_t limit = 100000);
// The text from the start of the number that ends right before `unit` in the
// lower-case text (blanks between allowed) to the end of the unit, or empty.
std::string sizeTextBefore(std::string_view text, std::string_view unit);

// Each `marker` (e.g. "<option value=") up to its ">" gives an id (quotes
// dropped), the text after it up to the next "<" a group box text.
void readOptions(std::string_view box, std::string_view marker, SitePage& page);

// Outside values (post ids, group names) in an address or form: every byte
// but ASCII letters, digits, "-", ".", "_" and "~" as "%" + two upper-case hex digits.
std::string percentEncode(std::string_view value);

// Leading / trailing decimal digits of a text as a number (0 when none).
int leadingNumber(std::string_view s);
int trailingNumber(std::string_view s);

}  // namespace vexlo
