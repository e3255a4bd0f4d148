# Fills a manual page's @OUTPUT_FORMS@ with the output forms the program lists
# (corvane-extract --list-formats), as an scdoc list.
#   cmake -DPROGRAM=... -DIN=page.scd.in -DOUT=page.scd -P fill-forms.cmake
execute_process(COMMAND "${PROGRAM}" --list-formats OUTPUT_VARIABLE listed RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR listed STREQUAL "")
    message(FATAL_ERROR "${PROGRAM} --list-formats failed: ${status}")
endif()
string(REGEX REPLACE "\n$" "" listed "${listed}")
string(REPLACE "\n" ";" rows "${listed}")
set(OUTPUT_FORMS "")
foreach(row IN LISTS rows)
    string(REGEX REPLACE "^([^\t]*)\t(.*)$" "\t- *\\1*: \\2" item "${row}")
    string(APPEND OUTPUT_FORMS "${item}\n")
endforeach()
string(REGEX REPLACE "\n$" "" OUTPUT_FORMS "${OUTPUT_FORMS}")
configure_file("${IN}" "${OUT}" @ONLY)
