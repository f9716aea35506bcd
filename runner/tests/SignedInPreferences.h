#pragma once
// The preferences file of a user who is signed in, so that the application opens on the home screen
// (having agreed to the service agreement once; `agreed` false leaves that answer out, so the start
// asks for it first).
#include <QByteArray>

#include "records/stored_cipher.h"
#include "records/stored_value_key.h"

namespace norvak::test {

// `extra`: further entries of the JSON object, e.g. R"("theme": 0)".
inline QByteArray signedInPreferences(const QByteArray& extra = {}, bool agreed = true) {
    const auto key = *records::cipherKeyFromText(records::kStoredValueKeyText);
    const QByteArray token = QByteArray::fromStdString(records::encryptStoredValue("t", key));
    return R"({"token": ")" + token + R"(", "userData": "{\"userId\":1}")" + (agreed ? R"(, "isAgree": true)" : "") +
           (extra.isEmpty() ? QByteArray() : ", " + extra) + "}";
}

}  // namespace norvak::test
