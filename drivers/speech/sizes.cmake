# Prints the size of SPEECH.COM and of what it keeps resident:
# cmake -DELF=speech.elf -DIMAGE=SPEECH.COM -DNM=nm -P sizes.cmake
execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols)
string(REGEX MATCH "([0-9a-f]+) [A-Za-z] resident_paragraphs\n" found "${symbols}")
math(EXPR paragraphs "0x${CMAKE_MATCH_1}")
string(REGEX MATCH "([0-9a-f]+) [A-Za-z] ring\n" found "${symbols}")
math(EXPR code "0x${CMAKE_MATCH_1} - 256")
math(EXPR bytes "${paragraphs} * 16")
file(SIZE ${IMAGE} file_size)
message("SPEECH.COM: file ${file_size} bytes; resident ${paragraphs} paragraphs "
        "(${bytes} bytes with the PSP: ${code} bytes of code and data, then the output ring)")
