# Prints the sizes of a linked DOS program:
#   cmake -DELF=x.elf -DIMAGE=X.COM -DNM=nm [upper memory options] -P sizes.cmake
# With -DUPPER_BLOCK=n, fails when the program does not load into an upper
# memory block of n paragraphs (its header included) after the speech driver,
# or when, both resident, the block would keep less than -DUPPER_SPARE=n
# paragraphs free: the driver keeps its resident paragraphs (the symbol
# resident_paragraphs of -DSPEECH_ELF=speech.elf) and -DSPEECH_EXTRA=n more,
# and the program needs -DUPPER_EXTRA=n beyond what it asks for at load time.
# Resident, the program keeps its tables in a memory manager's memory when
# one is there (DOSBox's default configuration has XMS and EMS); either
# manager's code runs in the same room, so both keep the same size.
execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols)
foreach(name data_end bss_start bss_end room_start room_end stacks_end resident_code_start
        resident_code_end transient_start transient_end startup_data_start startup_data_end
        tables_start tables_end resident_top_paragraphs kept_top_paragraphs
        load_paragraphs)
  string(REGEX MATCH "([0-9a-f]+) [A-Za-z?] ${name}\n" found "${symbols}")
  if(NOT found)
    message(FATAL_ERROR "${ELF}: no symbol ${name}")
  endif()
  math(EXPR ${name} "0x${CMAKE_MATCH_1}")
endforeach()
math(EXPR data "${data_end} - 256")
math(EXPR bss "${bss_end} - ${bss_start}")
math(EXPR room "${room_end} - ${room_start}")
math(EXPR stacks "${stacks_end} - ${bss_end}")
math(EXPR tables "${tables_end} - ${tables_start}")
math(EXPR code "${resident_code_end} - ${resident_code_start}")
math(EXPR transient "${transient_end} - ${transient_start}")
math(EXPR texts "${startup_data_end} - ${startup_data_start}")
math(EXPR resident_bytes "${resident_top_paragraphs} * 16")
math(EXPR kept_bytes "${kept_top_paragraphs} * 16")
math(EXPR load_bytes "${load_paragraphs} * 16")
file(SIZE ${IMAGE} file_size)
get_filename_component(file ${IMAGE} NAME)
message("${file}: data ${data} + .bss ${bss} + stacks ${stacks} bytes, resident code ${code} bytes, "
        "start-up room ${room} + tables ${tables} bytes (data segment ${tables_end} of 65536), "
        "start-up code ${transient} + texts ${texts} bytes in the room, file ${file_size} bytes; "
        "resident with the tables in XMS or EMS ${kept_top_paragraphs} paragraphs (${kept_bytes} bytes "
        "with the PSP), in DOS memory ${resident_top_paragraphs} paragraphs (${resident_bytes} bytes), "
        "at load ${load_paragraphs} paragraphs (${load_bytes} bytes)")
if(DEFINED UPPER_BLOCK)
  execute_process(COMMAND ${NM} ${SPEECH_ELF} OUTPUT_VARIABLE speech_symbols)
  string(REGEX MATCH "([0-9a-f]+) [A-Za-z] resident_paragraphs\n" found "${speech_symbols}")
  if(NOT found)
    message(FATAL_ERROR "${SPEECH_ELF}: no symbol resident_paragraphs")
  endif()
  math(EXPR speech "0x${CMAKE_MATCH_1}")
  math(EXPR free "${UPPER_BLOCK} - ${speech} - ${SPEECH_EXTRA}")
  math(EXPR margin "${free} - ${UPPER_EXTRA} - ${load_paragraphs}")
  math(EXPR margin_bytes "${margin} * 16")
  if(margin LESS 0)
    message(FATAL_ERROR "${file} needs ${load_paragraphs} paragraphs at load time and ${UPPER_EXTRA} "
            "for its environment and block headers, but the upper memory block has ${free} "
            "left of ${UPPER_BLOCK}: LH would load it low")
  endif()
  math(EXPR left "${free} - ${UPPER_EXTRA} - ${kept_top_paragraphs}")
  math(EXPR left_bytes "${left} * 16")
  if(DEFINED UPPER_SPARE AND left LESS UPPER_SPARE)
    math(EXPR spare_bytes "${UPPER_SPARE} * 16")
    message(FATAL_ERROR "${file} and SPEECH.COM resident would leave ${left} paragraphs "
            "(${left_bytes} bytes) of the upper memory block, less than ${UPPER_SPARE} "
            "(${spare_bytes} bytes)")
  endif()
  message("${file}: loads into the upper memory block after SPEECH.COM (${speech} paragraphs "
          "resident) with ${margin} paragraphs (${margin_bytes} bytes) to spare; both resident "
          "(the tables in XMS or EMS), ${left} paragraphs (${left_bytes} bytes) of the block stay free")
endif()
