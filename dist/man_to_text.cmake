# cmake -DGROFF=... -DPAGE=x.1 -DTEXT=x.txt -P man_to_text.cmake: renders a
# man page as plain text (no bold or underline), lines ended CR LF.
execute_process(COMMAND ${GROFF} -man -Tascii -P-cbou -rLL=78n ${PAGE}
                OUTPUT_VARIABLE text RESULT_VARIABLE rc ERROR_VARIABLE errors)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "groff could not render ${PAGE}: ${errors}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
get_filename_component(folder ${TEXT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
file(WRITE ${TEXT} "${text}")
