#pragma once
// Account-name helpers shared by the sign-in operations, the account page and the case server.
#include <cstddef>
#include <string>

namespace norvak::records {

// Masks a phone number or e-mail address for display; "***" for a name that can't be masked.
std::string maskAccount(const std::string& account);

// The form of an address in logs: like maskAccount, but at least one character of every name is hidden,
// however short, and a name that can't be masked is hidden whole.
std::string maskAccountForLog(const std::string& account);

// The length of UTF-8 text in UTF-16 code units, as the app's text fields count it; a stray byte counts one.
std::size_t utf16Length(const std::string& text);

// utf16Length(text) <= limit, reading no more than three bytes per unit of the limit.
bool utf16LengthWithin(const std::string& text, std::size_t limit);

// At most 100 UTF-16 code units and of the form local@domain.tld.
bool isValidEmail(const std::string& text);

// At least 6 characters, a digit and an ASCII letter, no line break.
bool isValidPassword(const std::string& text);

}  // namespace norvak::records
