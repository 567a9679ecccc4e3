# lumo_bytes_literal(<file> <var>): the file's bytes as a C array initialiser,
# followed by a terminating zero.
function(lumo_bytes_literal path var)
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "embedded file not found: ${path}")
  endif()
  file(READ "${path}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  set(${var} "${bytes}0" PARENT_SCOPE)
endfunction()
