# Prints the size of SPEECH.COM, of what it asks DOS for while it installs,
# and of what it keeps resident:
# cmake -DELF=speech.elf -DIMAGE=SPEECH.COM -DNM=nm -P sizes.cmake
execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols)
function(symbol name out)
  string(REGEX MATCH "([0-9a-f]+) [A-Za-z] ${name}\n" found "${symbols}")
  if(NOT found)
    message(FATAL_ERROR "SPEECH.COM: no symbol ${name}")
  endif()
  math(EXPR value "0x${CMAKE_MATCH_1}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()
symbol(resident_paragraphs paragraphs)
symbol(ring ring)
symbol(stack_top stack_top)
math(EXPR code "${ring} - 256")
math(EXPR bytes "${paragraphs} * 16")
math(EXPR loading "(${stack_top} + 15) / 16")
file(SIZE ${IMAGE} file_size)
message("SPEECH.COM: file ${file_size} bytes; loads in ${loading} paragraphs with the PSP; "
        "resident ${paragraphs} paragraphs "
        "(${bytes} bytes with the PSP: ${code} bytes of code and data, then the output ring)")
