# Turns the drawn 8 x 9 font into the C++ table platform::kFont8x9.
# Usage: cmake -DIN=<font8x9.txt> -DOUT=<file.cpp> -P font_to_cpp.cmake
if(NOT DEFINED IN OR NOT DEFINED OUT)
  message(FATAL_ERROR "usage: cmake -DIN=<font8x9.txt> -DOUT=<file.cpp> -P font_to_cpp.cmake")
endif()

file(READ "${IN}" text)
string(REPLACE "\r" "" text "${text}")
# Blank out comment lines but keep them as lines, so that line numbers stay right.
string(REGEX REPLACE "\n;[^\n]*" "\n" text "\n${text}")
string(SUBSTRING "${text}" 1 -1 text)
# ; [ ] and \ mean something to CMake lists; past this point they can only be in
# header comments or in bad rows, so plain stand-ins do.
string(REGEX REPLACE "[][;\\]" "_" text "${text}")
string(REPLACE "\n" ";" lines "${text}")

# Hex digit of each 4-pixel pattern: nibble_1010 is A.
foreach(n RANGE 15)
  math(EXPR b3 "(${n} >> 3) & 1")
  math(EXPR b2 "(${n} >> 2) & 1")
  math(EXPR b1 "(${n} >> 1) & 1")
  math(EXPR b0 "${n} & 1")
  math(EXPR hex "${n}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${hex}" 2 -1 hex)
  string(TOUPPER "${hex}" "nibble_${b3}${b2}${b1}${b0}")
endforeach()

function(hex2 value out)
  math(EXPR hex "0x100 + ${value}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${hex}" 3 2 hex)
  string(TOUPPER "${hex}" hex)
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

set(glyph 0)   # the glyph whose header comes next
set(rows 0)    # rows still to read for the current glyph
set(body "")
set(lineno 0)
foreach(line IN LISTS lines)
  math(EXPR lineno "${lineno} + 1")
  if(line MATCHES "^[ \t]*$")
    continue()
  endif()
  if(rows GREATER 0)
    math(EXPR row "9 - ${rows}")
    if(line MATCHES "^glyph ")
      message(FATAL_ERROR "${IN}:${lineno}: glyph ${name} has only ${row} of its 9 rows")
    endif()
    if(NOT line MATCHES "^[#.][#.][#.][#.][#.][#.][#.][#.]$")
      message(FATAL_ERROR "${IN}:${lineno}: glyph ${name}, row ${row}: "
        "expected exactly 8 of '#' and '.', got '${line}'")
    endif()
    string(REPLACE "#" "1" bits "${line}")
    string(REPLACE "." "0" bits "${bits}")
    string(SUBSTRING "${bits}" 0 4 hi)
    string(SUBSTRING "${bits}" 4 4 lo)
    string(APPEND body " 0x${nibble_${hi}}${nibble_${lo}},")
    math(EXPR rows "${rows} - 1")
    if(rows EQUAL 0)
      string(APPEND body "  // ${name}\n")
    endif()
    continue()
  endif()
  if(glyph EQUAL 256)
    message(FATAL_ERROR "${IN}:${lineno}: text after glyph FF: '${line}'")
  endif()
  hex2(${glyph} name)
  if(NOT line MATCHES "^glyph ([0-9A-F][0-9A-F])( |$)")
    message(FATAL_ERROR "${IN}:${lineno}: expected the header 'glyph ${name}', got '${line}'")
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL name)
    message(FATAL_ERROR "${IN}:${lineno}: glyph ${name} is missing or out of order: "
      "found glyph ${CMAKE_MATCH_1} in its place")
  endif()
  math(EXPR glyph "${glyph} + 1")
  set(rows 9)
  string(APPEND body "   ")
endforeach()

if(rows GREATER 0)
  math(EXPR row "9 - ${rows}")
  message(FATAL_ERROR "${IN}: glyph ${name} ends after ${row} of its 9 rows")
endif()
if(glyph LESS 256)
  hex2(${glyph} name)
  message(FATAL_ERROR "${IN}: glyph ${name} is missing (the file ends before it)")
endif()

file(WRITE "${OUT}" "// Generated from font8x9.txt by font_to_cpp.cmake; edit the text file instead.
#include \"machine/font.h\"

namespace platform {

const std::array<std::uint8_t, 2304> kFont8x9 = {
${body}};

}  // namespace platform
")
