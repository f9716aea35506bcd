#pragma once
// Stored JSON written into a reply as it is. A page of cases is mostly the cases' stored inputs; reading
// each into a tree and writing it out again cost more than everything else of a page build together.
// What the store holds is only trusted where it reads exactly as it would be written again: anything
// else (text from an older version, or changed beside the server) goes the long way, so the reply is
// the same either way.
#include <string>
#include <string_view>

namespace caseserver {

// True when `text` is one JSON value written exactly as the server writes JSON: compact, keys unique
// within each object, strings valid UTF-8 with only the escapes the writer makes, numbers as the writer
// prints them, nested no deeper than the readers take. Such text reads back and writes out to itself.
bool isWrittenJson(std::string_view text);

// Appends `text` as a JSON string, byte for byte as the server's JSON writer puts it (UTF-8 kept,
// control characters escaped, a broken UTF-8 sequence replaced by U+FFFD).
void appendJsonString(std::string& out, std::string_view text);

// Appends the stored JSON `text` as the value it reads as (null when it is no JSON at all): spliced in
// as it is when it is written as the writer would, else read and written out again.
void appendStoredJson(std::string& out, std::string_view text);

}  // namespace caseserver
