# Writes the bytes of IN as a C++ array behind norvak::data::SYMBOL() in OUT.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" n)
math(EXPR bytes "${n} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," body "${hex}")
string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){32})" "\\1\n" body "${body}")
file(WRITE ${OUT}.tmp
"#include <string_view>\nnamespace norvak::data {\nnamespace { const char bytes[] = {\n${body}\n'\\0'}; }\nstd::string_view ${SYMBOL}() { return std::string_view(bytes, ${bytes}); }\n}\n")
file(RENAME ${OUT}.tmp ${OUT})
