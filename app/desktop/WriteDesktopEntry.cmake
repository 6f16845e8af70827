# Writes one desktop entry at install time: every @VARNIX_EXEC@ of VARNIX_ENTRY_SOURCE becomes the program's path
# VARNIX_PROGRAM as the Exec key wants it, and the result goes to VARNIX_ENTRY_TARGET.
# A plain path stays unquoted: xdg-mime takes the first word of Exec literally as the program, so a quoted path makes
# it ignore the entry as a default. A path with other characters is quoted and escaped as desktop entries require.
if(VARNIX_PROGRAM MATCHES "^[A-Za-z0-9/._+-]+$")
    set(exec "${VARNIX_PROGRAM}")
else()
    set(exec "${VARNIX_PROGRAM}")
    # Inside double quotes: backslash, double quote, backquote and dollar are escaped with a backslash.
    string(REPLACE "\\" "\\\\" exec "${exec}")
    string(REPLACE "\"" "\\\"" exec "${exec}")
    string(REPLACE "`" "\\`" exec "${exec}")
    string(REPLACE "$" "\\$" exec "${exec}")
    set(exec "\"${exec}\"")
    # Then the value as a string of the file: each backslash doubled, and a literal percent sign doubled.
    string(REPLACE "\\" "\\\\" exec "${exec}")
    string(REPLACE "%" "%%" exec "${exec}")
endif()
file(READ "${VARNIX_ENTRY_SOURCE}" text)
string(REPLACE "@VARNIX_EXEC@" "${exec}" text "${text}")
file(WRITE "${VARNIX_ENTRY_TARGET}" "${text}")
message(STATUS "Installing: ${VARNIX_ENTRY_TARGET}")
