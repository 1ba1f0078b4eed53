# cmake -DINPUT=<file> -DOUTPUT=<header> -DNAME=<identifier> -P embed_text.cmake
# Writes the file's text as `inline constexpr std::string_view NAME` in namespace quorvane.
file(READ ${INPUT} text)
set(delimiter "quorvane_text")
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw-string delimiter")
endif()
file(WRITE ${OUTPUT}.tmp "// Generated from ${INPUT}; do not edit.\n#pragma once\n#include <string_view>\n"
  "namespace quorvane {\ninline constexpr std::string_view ${NAME} = R\"${delimiter}(${text})${delimiter}\";\n}\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
