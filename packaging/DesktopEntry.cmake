# pinlet_desktop_exec(VARIABLE PROGRAM): PROGRAM as the Exec value of a desktop entry, quoted as
# the Desktop Entry Specification asks when it holds a reserved character, and escaped as any of
# the entry's string values.
function(pinlet_desktop_exec variable program)
  string(REPLACE "%" "%%" field "${program}")
  if(field MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`]")
    string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" field "${field}")
    set(field "\"${field}\"")
  endif()
  string(REPLACE "\\" "\\\\" field "${field}")
  set(${variable} "${field}" PARENT_SCOPE)
endfunction()
