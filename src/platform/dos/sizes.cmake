# Prints the sizes of a linked DOS program: cmake -DELF=x.elf -DIMAGE=X.COM -DNM=nm -P sizes.cmake
execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols)
foreach(name data_end bss_start bss_end stacks_end resident_code_end code_end resident_top_paragraphs)
  string(REGEX MATCH "([0-9a-f]+) [A-Za-z] ${name}\n" found "${symbols}")
  math(EXPR ${name} "0x${CMAKE_MATCH_1}")
endforeach()
math(EXPR data "${data_end} - 256")
math(EXPR bss "${bss_end} - ${bss_start}")
math(EXPR stacks "${stacks_end} - ${bss_end}")
math(EXPR code "${resident_code_end} - 16")
math(EXPR transient "${code_end} - ${resident_code_end}")
math(EXPR resident_bytes "${resident_top_paragraphs} * 16")
file(SIZE ${IMAGE} file_size)
get_filename_component(file ${IMAGE} NAME)
message("${file}: data ${data} + .bss ${bss} + stacks ${stacks} bytes "
        "(data segment ${stacks_end} of 65536), resident code ${code} bytes, "
        "start-up code ${transient} bytes, file ${file_size} bytes, "
        "resident ${resident_top_paragraphs} paragraphs (${resident_bytes} bytes with the PSP)")
