// The layout of a Registers block (platform.h), written once for C++ and for
// the DOS build's assembly, which builds and reads the block by hand (the
// common interrupt entry and the interrupt call). Plain #defines, so that the
// assembler's preprocessor reads them too; platform.h checks the struct
// against them.
#pragma once

#define REGISTERS_AX 0
#define REGISTERS_BX 2
#define REGISTERS_CX 4
#define REGISTERS_DX 6
#define REGISTERS_SI 8
#define REGISTERS_DI 10
#define REGISTERS_BP 12
#define REGISTERS_DS 14
#define REGISTERS_ES 16
#define REGISTERS_FLAGS 18
#define REGISTERS_SIZE 20

// The common interrupt entry keeps the stopped program's ESP and then SS
// just past the block.
#define REGISTERS_STOPPED_ESP REGISTERS_SIZE
#define REGISTERS_STOPPED_SS (REGISTERS_SIZE + 4)

// The status flags (carry, parity, auxiliary, zero, sign, overflow): what a
// service may change. IF, TF and DF always stay the caller's.
#define STATUS_FLAGS 0x08D5
