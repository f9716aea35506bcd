#pragma once
// Two logging paths. `debugLog` is the shared diagnostic hook (controller banners, request dumps);
// start-up replaces it by `noOpLogger`, so its lines reach no output in a running application.
// `logValue` prints one line to the standard output and is never silenced.
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include <QString>

namespace norvak {

using DebugLogHook = std::function<void(std::string_view)>;

void debugLog(std::string_view line);
// Installs `hook` as the debug-log function; an empty hook restores the default (standard error).
void setDebugLogHook(DebugLogHook hook);
void noOpLogger(std::string_view line);

template <class T>
void logValue(const T& value) {
    std::ostringstream line;
    if constexpr (std::is_convertible_v<const T&, QString> && !std::is_convertible_v<const T&, std::string_view>)
        line << QString(value).toStdString();
    else
        line << value;
    std::cout << line.str() << std::endl;
}

}  // namespace norvak
