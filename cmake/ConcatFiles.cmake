# Joins the files listed in INPUTS (separated by "|", in that order) into OUT, one after another, each ending in
# exactly one newline, so that line-based data split over several files reads as one file.
string(REPLACE "|" ";" inputs "${INPUTS}")
set(joined "")
foreach(f IN LISTS inputs)
  file(READ "${f}" text)
  string(REGEX REPLACE "\n+$" "" text "${text}")
  if(NOT text STREQUAL "")
    string(APPEND joined "${text}\n")
  endif()
endforeach()
file(WRITE "${OUT}.tmp" "${joined}")
file(RENAME "${OUT}.tmp" "${OUT}")
