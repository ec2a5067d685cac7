# Compiles every core source the way the DOS build does, so that the core stays
# freestanding: no library headers, no exceptions, no RTTI, 16-bit code.
set(QUORVANT_DOS_CXX g++ CACHE STRING "compiler for the 16-bit build")
# The stack is kept 4-byte aligned only: nothing in 16-bit code needs more,
# and the default of 16 cost code and stack in every routine with locals.
# Every byte of code stays resident, so the options are those that measurably
# shrink it (resident bytes each saves, in the DOS program linked with LTO):
# -Oz 208, -fomit-frame-pointer 576, -malign-data=abi 800 of fill in data and
# .bss (no 32-byte alignment of arrays), no inlining beyond single callers 80,
# no jump tables 96 (their tables cost more than the compares), no moving
# of loop invariants, no scalar replacement of arguments, no code hoisting
# and no sinking 448 together (each keeps a value in a 32-bit register or on
# the stack that the plain code does not need).
# -O2 costs 2,416 and dropping -mregparm=3 928.
set(QUORVANT_DOS_FLAGS
  -std=c++20 -m16 -march=i386 -Oz -mregparm=3 -mpreferred-stack-boundary=2
  -fomit-frame-pointer -malign-data=abi -fno-inline-functions -fno-inline-small-functions
  -fno-jump-tables -fno-move-loop-invariants -fno-ipa-sra -fno-code-hoisting -fno-tree-sink
  -ffreestanding -fno-exceptions -fno-rtti
  -fno-pic -fno-asynchronous-unwind-tables -nostdlib -nostdinc -fno-stack-protector
  -fno-threadsafe-statics -fno-builtin -Wall -Wextra -Werror -DQUORVANT_16BIT
  -isystem ${CMAKE_SOURCE_DIR}/src/platform/dos/include -I${CMAKE_SOURCE_DIR}/src -I${CMAKE_SOURCE_DIR})

set(QUORVANT_FREESTANDING_OBJECTS "")
foreach(source ${QUORVANT_CORE_SOURCES} ${QUORVANT_PC_SOURCES})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/src ${source})
  string(REPLACE "/" "_" name ${rel})
  set(object ${CMAKE_BINARY_DIR}/freestanding/${name}.o)
  add_custom_command(
    OUTPUT ${object}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/freestanding
    COMMAND ${QUORVANT_DOS_CXX} ${QUORVANT_DOS_FLAGS} -c ${source} -o ${object}
    DEPENDS ${source}
    IMPLICIT_DEPENDS CXX ${source}
    COMMENT "16-bit freestanding: ${rel}"
    VERBATIM)
  list(APPEND QUORVANT_FREESTANDING_OBJECTS ${object})
endforeach()
add_custom_target(freestanding_core ALL DEPENDS ${QUORVANT_FREESTANDING_OBJECTS})
