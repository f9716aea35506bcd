#pragma once
// A value or the Chinese reason why there is none; the engines never throw across their boundary. The
// calendar's result type serves every engine.
#include "calendar/calendar.h"

namespace norvak::liuren {

template <class T>
using Result = cal::Result<T>;

}  // namespace norvak::liuren
