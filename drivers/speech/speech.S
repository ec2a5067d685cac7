// SPEECH.COM: the speech driver. A small resident program that takes the
// screen reader's far calls (init, voice, say) and hands each one to the host
// as a frame out of COM1; the host voice speaks it. See docs/speech-driver.md
// and docs/wire-protocol.md.
//
// The line is two-way: the voice answers with single bytes (a greeting, the
// count of says it has finished, "gone"), which pace the says a screen reader
// asks to be paced and tell the driver whether anyone listens.
//
// Memory, from the program segment prefix up:
//   PSP | signature + entry | key-waiting routine | keyboard | tick |
//   data | output ring (laid over the installer, which is not needed once
//   resident) | end of what stays
#include "drivers/speech/speech_driver.h"

        .code16
        .text
        .globl  _start

        .equ    COM1, 0x3F8             // data; +1 interrupt enable; +2 ident;
        .equ    COM1_LCR, 0x3FB         // +3 line control; +4 modem control;
        .equ    COM1_LSR, 0x3FD         // +5 line status
        .equ    LSR_THRE, 0x20          // transmit holding register empty
        .equ    RING_SIZE, SPEECH_RING_SIZE  // more than the longest frame (259)
        .equ    RING_MASK, RING_SIZE - 1
        .equ    FIFO_DEPTH, 1           // bytes the transmitter takes at once
        .equ    IDLE_POLLS, 4096        // line polls without progress before a frame is dropped
        .equ    LSR_DR, 0x01            // a received byte is waiting
        .equ    NO_UART, 0xFF           // the line status of a port nobody answers
        .equ    LISTEN_BYTES, 64        // bytes taken from the voice at one go
        .equ    SOH, 0x01
        .equ    ARGS, 22                // first argument, from BP in `entry`
        .equ    FLAGS, 16               // the caller's flags, from BP in `entry`
        .equ    IF, 0x200
        .equ    GREETING, 'H'           // bytes from the voice
        .equ    GONE, 'G'
        .equ    ECHO, 0x80              // 80h + the sequence byte of a ping
        .equ    SEQUENCE_MASK, 0x7F
        .equ    HELLO_TICKS, 55         // how long loading waits for a greeting
        .equ    KB_FLAGS, 0x17          // BIOS data: shift states; bit 2 Ctrl
        .equ    KB_CTRL, 0x04
        .equ    KB_TAIL, 0x1C
        .equ    TICKS, 0x6C

_start:
        jmp     install

// ---------------------------------------------------------------- resident

// The screen reader finds the driver by these four bytes at a vector and
// calls the byte after them. (As code they are two harmless compares.)
signature:
        .byte   SPEECH_SIGNATURE
        .if     . - signature != SPEECH_ENTRY_OFFSET
        .error  "the entry must follow the signature"
        .endif

// Far call, command in AL; arguments on the caller's stack above the return
// address. Keeps every register but AX, and the flags; leaves the arguments
// for the caller to remove. AX returns SPEECH_ANSWER, or 0 for a say dropped.
entry:
        pushf
        push    %ds
        push    %es
        push    %bx
        push    %cx
        push    %dx
        push    %si
        push    %di
        push    %bp
        mov     %sp, %bp
        cld
        push    %cs
        pop     %ds
        cmp     $SPEECH_STOP, %al       // before AH is kept: a stop may come from
        je      command_stop            // an interrupt in the middle of a say
        mov     %ah, pace_asked
        cmp     $SPEECH_INIT, %al
        je      command_init
        cmp     $SPEECH_VOICE, %al
        je      command_voice
        cmp     $SPEECH_SAY, %al
        je      command_say
        jmp     leave                   // an unknown command does nothing

// The screen reader's stop, for the keys it takes for itself (which never
// reach our keyboard hook): the same stop a key gives, under the same rules.
command_stop:
        cli
        call    key_stops
        jne     leave
        call    stop
        jmp     leave

command_init:
        movb    $0, voice_sent          // the host's voice starts afresh
        movb    $0, group_ended
        mov     $'I', %al
        xor     %cx, %cx
        jmp     send_and_leave

// The caller pushed mode, tone, fourth, pitch, speed; the frame carries them
// in that order, so the words are taken from the highest address down.
// A screen reader sends its voice before nearly everything it says, and on
// every timer tick; only a change is worth a frame on the line.
command_voice:
        push    %cs
        pop     %es
        mov     $voice_incoming, %di
        lea     ARGS+8(%bp), %si
        mov     $5, %cx
1:      mov     %ss:(%si), %ax
        stosw
        sub     $2, %si
        loop    1b
        mov     $voice_incoming, %si
        mov     $voice_payload, %di
        mov     $10, %cx
        cmpb    $0, voice_sent
        je      2f
        repe cmpsb
        je      leave
        mov     $voice_incoming, %si
        mov     $voice_payload, %di
        mov     $10, %cx
2:      rep movsb
        movb    $1, voice_sent
        mov     $voice_payload, %si
        mov     $10, %cx
        mov     $'V', %al
        jmp     send_and_leave

command_say:
        les     ARGS(%bp), %si          // the caller's counted text
        mov     %es:(%si), %cl
        xor     %ch, %ch
        inc     %si
        // A caller that must not be held (chatter, inside the program's own
        // output) has its say dropped when the ring has no room for it now.
        cmpb    $SPEECH_SAY_DROPPABLE, pace_asked
        jne     1f
        mov     %cx, %di
        add     $4, %di
        call    room
        jae     1f
        xor     %ax, %ax
        jmp     dropped
1:      jcxz    3f                      // an empty text only ends a group
        movb    $0, group_ended
        // A text said while the key-waiting vector is not ours was asked not to
        // be cut short (the caller put a quiet routine there): keys stop
        // nothing until the next text said under our own routine.
        call    our_routine
        sete    %al
        xor     $1, %al
        mov     %al, protected
        cmpb    $SPEECH_SAY_PACED, pace_asked
        jne     2f
        // A paced say with a key already waiting is not sent: a synthesiser
        // that speaks as it is called would have been cut by that key at once.
        call    key_answer
        je      leave
        push    %cx
        mov     $'S', %al
        call    send_frame
        pop     %cx
        call    pace
        jmp     leave
2:      mov     $'S', %al
        jmp     send_and_leave
// A group already ended needs no second end: a program writing through the
// BIOS brings one with every call while chatter listens.
3:      cmpb    $0, group_ended
        jne     leave
        movb    $1, group_ended
        mov     $'S', %al

send_and_leave:
        call    send_frame
leave:
        mov     $SPEECH_ANSWER, %ax
dropped:
        pop     %bp
        pop     %di
        pop     %si
        pop     %dx
        pop     %cx
        pop     %bx
        pop     %es
        pop     %ds
        popf
        lret

// Queues one frame, type in AL, CX payload bytes at ES:SI, and hands the line
// what it takes at once. The caller waits for the line only while the ring is
// too full for the frame; when even that does not make room (the line is
// stuck), the frame is dropped. Uses AX, BX, CX, DX, SI, DI; DS = CS.
send_frame:
        mov     %cx, %di
        add     $4, %di                 // SOH, type, length, check
        push    %ax
        push    %cx
        call    make_room
        pop     %cx
        pop     %ax
        pushf
        cli                             // a key or the tick may queue a stop meanwhile
        push    %ax
        call    room
        pop     %ax
        jae     6f
        popf                            // the line is stuck: drop the frame
        ret
6:      mov     ring_head, %bx
        mov     %al, %dh                // the check starts with the type
        push    %ax
        mov     $SOH, %al
        call    put
        pop     %ax
        call    put
        mov     %cl, %al
        add     %al, %dh
        call    put
        jcxz    5f
4:      mov     %es:(%si), %al
        inc     %si
        add     %al, %dh
        call    put
        loop    4b
5:      mov     %dh, %al
        call    put
        mov     %bx, ring_head          // the frame is whole: let it go
        popf
        jmp     pump

// Sends until the ring has room for DI more bytes, waiting for the line at
// most IDLE_POLLS polls without progress. Uses AX, BX, CX, DX.
make_room:
1:      mov     $IDLE_POLLS, %cx
2:      call    room
        jae     9f
        pushf
        cli
        call    kick
        popf
        cmp     $1, %al
        je      1b
        jb      9f
        loop    2b
9:      ret

// Hands the transmitter what it takes now, never waiting. Uses AX, BX, DX.
pump:   pushf
        cli
        call    kick
        popf
        ret

// CF=0 when the ring has room for DI more bytes. Uses AX.
room:   mov     ring_tail, %ax
        sub     ring_head, %ax
        dec     %ax
        and     $RING_MASK, %ax
        cmp     %di, %ax
        ret

put:    mov     %al, ring(%bx)
        inc     %bx
        and     $RING_MASK, %bx
        ret

// Sends what the ring holds as fast as the line takes it, waiting for the
// line at most IDLE_POLLS polls a byte; what is left waits for the next
// call or tick. Only one caller drains at a time. Uses AX, BX, CX, DX.
drain:
        cmpb    $0, draining
        jne     9f
        incb    draining
1:      mov     $IDLE_POLLS, %cx
2:      pushf
        cli
        call    kick
        popf
        cmp     $1, %al
        je      1b
        jb      8f                      // nothing left
        loop    2b                      // the line is busy
8:      decb    draining
9:      ret

// Moves bytes of the ring into the transmitter while it is free: FIFO_DEPTH
// bytes (the FIFOs are left off, so one). A frame counts as on its way from
// its first byte. Interrupts must be off. AL: 0 nothing to
// send, 1 sent, 2 line busy. Uses BX, DX.
kick:
        xor     %al, %al
        mov     ring_tail, %bx
        cmp     ring_head, %bx
        je      9f
        mov     $COM1_LSR, %dx
        in      %dx, %al
        test    $LSR_THRE, %al
        mov     $2, %al
        jz      9f
        push    %cx
        mov     $FIFO_DEPTH, %cl
3:      cmp     frame_end, %bx
        jne     1f
        push    %bx                     // a frame begins: note where it ends
        add     $2, %bx
        and     $RING_MASK, %bx
        mov     ring(%bx), %al
        xor     %ah, %ah
        pop     %bx
        add     $4, %ax
        add     %bx, %ax
        and     $RING_MASK, %ax
        mov     %ax, frame_end
1:      mov     ring(%bx), %al
        mov     $COM1, %dx
        out     %al, %dx
        inc     %bx
        and     $RING_MASK, %bx
        cmp     ring_head, %bx
        je      4f
        dec     %cl
        jnz     3b
4:      mov     %bx, ring_tail
        pop     %cx
        mov     $1, %al
9:      ret

// INT 7Eh: is a key waiting? The layout is fixed (speech_driver.h: others
// find the marker and may overwrite the jump that switches the test off; the
// assembler checks both places). As loaded it always
// answers AX = 0, so typing never cuts speech short; with the jump replaced
// by two NOPs it answers AL = 0FFh when the keyboard buffer's head and tail
// differ.
key_waiting:
        .byte   0xEB, SPEECH_MARKER_SIZE + 2  // jmp short over the marker
        .if     . - key_waiting != SPEECH_MARKER_OFFSET
        .error  "the marker must lie at its offset"
        .endif
        .byte   SPEECH_MARKER
        .byte   0, 0
        push    %ds                     // offset 12
        push    %bx
        mov     $0x40, %bx
        mov     %bx, %ds
        xor     %ax, %ax
        jmp     key_waiting_patch
key_waiting_done:
        pop     %bx
        pop     %ds
        iret
        .org    key_waiting + SPEECH_SWITCH_OFFSET, 0x90
key_waiting_patch:
        jmp     key_waiting_done        // "no key"; two NOPs here turn the test on
        .org    key_waiting + SPEECH_SWITCH_OFFSET + 2
        mov     0x1A, %bl
        cmp     0x1C, %bl
        je      key_waiting_done
        mov     $0xFF, %al
        jmp     key_waiting_done

// ---- pacing

// Waits, after a paced say was queued (CX its length), until the voice has
// spoken it, a key is waiting or the voice has made no progress for a while
// (then it counts as deaf until it is heard from again). The voice echoes a
// ping once everything before it has been spoken, so the wait is for the
// echo of the ping sent right after the say. Only with interrupts on at the
// call: the wait needs the clock and the keyboard.
pace:
        cmpb    $0, voice_here
        je      9f
        testw   $IF, FLAGS(%bp)
        jz      9f
        sti
        shl     %cx
        add     $36, %cx                // two seconds and 2 ticks a character
        mov     %cx, patience
        incb    ping_sequence
        andb    $SEQUENCE_MASK, ping_sequence
        push    %cs
        pop     %es
        mov     $ping_sequence, %si
        mov     $1, %cx
        mov     $'P', %al
        call    send_frame
        call    now
        mov     %ax, progress_at
1:      call    listen
        call    drain
        cmpb    $0, voice_here
        je      9f                      // gone
        mov     last_echo, %al
        cmp     ping_sequence, %al
        je      9f                      // spoken
        call    key_answer
        je      9f
        call    now
        sub     progress_at, %ax
        cmp     patience, %ax
        jbe     1b
        movb    $0, voice_here          // deaf: pace nothing until it answers
9:      ret

// Counts every ping sent as echoed, so that a paced say waits no more.
// Uses AX.
all_done:
        mov     ping_sequence, %al
        mov     %al, last_echo
        ret

// AX := the BIOS tick count's low word.
now:    push    %ds
        xor     %ax, %ax
        mov     %ax, %ds
        mov     0x400 + TICKS, %ax
        pop     %ds
        ret

// ZF=1 when INT 7Eh, asked through its vector (whoever answers it), says a
// key is waiting. Nobody at the vector: no key. Uses AX, BX.
key_answer:
        push    %ds
        xor     %ax, %ax
        mov     %ax, %ds
        mov     4 * SPEECH_KEY_VECTOR, %ax
        or      4 * SPEECH_KEY_VECTOR + 2, %ax
        pop     %ds
        jz      1f
        int     $SPEECH_KEY_VECTOR
        cmp     $0xFF, %al
        ret
1:      inc     %ax                     // ZF=0
        ret

// ZF=1 when INT 7Eh is our own routine. Uses BX, DX.
our_routine:
        push    %ds
        xor     %bx, %bx
        mov     %bx, %ds
        mov     4 * SPEECH_KEY_VECTOR, %bx
        mov     4 * SPEECH_KEY_VECTOR + 2, %dx
        pop     %ds
        cmp     $key_waiting, %bx
        jne     1f
        mov     %cs, %bx
        cmp     %bx, %dx
1:      ret

// Takes what the voice has sent back, at most LISTEN_BYTES bytes a call.
// Interrupts may come in between bytes, never between the line status and
// the byte. A port with no UART behind it reads FFh, "a byte waiting" for
// ever: DOSBox-X takes COM1 away when its nullmodem finds nobody to connect
// to, so that is nothing received. Uses AX, CX, DX.
listen:
        mov     $LISTEN_BYTES, %cx
1:      pushf
        cli
        mov     $COM1_LSR, %dx
        in      %dx, %al
        cmp     $NO_UART, %al
        je      8f
        test    $LSR_DR, %al
        jz      8f
        mov     $COM1, %dx
        in      %dx, %al
        popf
        cmp     $GREETING, %al
        je      2f
        cmp     $GONE, %al
        je      3f
        test    $ECHO, %al
        jz      7f                      // nothing of ours
        and     $SEQUENCE_MASK, %al
        cmp     last_echo, %al
        je      4f
        mov     %al, last_echo
        call    now                     // progress
        mov     %ax, progress_at
4:      movb    $1, voice_here
7:      loop    1b
        ret
2:      movb    $0, voice_sent          // an engine: tell it the voice
        movb    $1, voice_here
        call    all_done                // a new voice never echoes the old pings
        jmp     7b
3:      movb    $0, voice_here
        jmp     7b
8:      popf
        ret

// ---- stop on key

// INT 9: the BIOS takes the key first; then a key that reached its buffer
// stops speech when INT 7Eh says one is waiting, and Ctrl going down stops it
// when INT 7Eh is our own switched-on routine. Port 60h is left alone: it is
// read once per interrupt, by the BIOS.
keyboard:
        push    %ax                     // what the BIOS has before the key
        push    %ds
        mov     $0x40, %ax
        mov     %ax, %ds
        mov     KB_TAIL, %ax
        mov     %ax, %cs:tail_before
        mov     KB_FLAGS, %al
        mov     %al, %cs:shifts_before
        pop     %ds
        pop     %ax
        // The previous handler gets every register as the interrupt found it:
        // on FreeDOS in QEMU one below us failed with ES changed.
        pushf
        lcall   *%cs:old_keyboard
        push    %ax
        push    %bx
        push    %cx
        push    %dx
        push    %si
        push    %di
        push    %ds
        push    %es
        cli
        push    %cs
        pop     %ds
        call    key_stops
        jne     9f
        mov     $0x40, %ax
        mov     %ax, %es
        mov     shifts_before, %cl
        mov     tail_before, %bx
        cmp     %es:KB_TAIL, %bx
        jne     7f                      // a key came
        not     %cl                     // Ctrl went down?
        and     %es:KB_FLAGS, %cl
        test    $KB_CTRL, %cl
        jz      9f
7:      call    stop
9:      pop     %es
        pop     %ds
        pop     %di
        pop     %si
        pop     %dx
        pop     %cx
        pop     %bx
        pop     %ax
        iret

// ZF=1 when a key may stop speech now: INT 7Eh is our own switched-on
// routine and the last text was not said under a quiet one. Uses BX, DX.
key_stops:
        cmpb    $0, protected
        jne     1f
        call    our_routine             // who answers INT 7Eh decides
        jne     1f
        cmpw    $SPEECH_SWITCHED_ON, key_waiting_patch  // switched off: typing stops nothing
1:      ret

// Drops the frames not yet begun, keeps the one on the line whole, and sends
// a stop. The stop finishes everything before it, the awaited ping too (it
// may be among the frames dropped): a paced say waits no more. Interrupts
// off. Uses AX, BX, CX, DX, SI, DI.
stop:
        call    all_done
        mov     frame_end, %ax
        mov     %ax, ring_head
        mov     $'X', %al
        xor     %cx, %cx
        jmp     send_frame

// IRQ 4 (INT 0Ch): the transmitter has emptied its FIFO; refill it from the
// ring. Reading the interrupt identification clears the interrupt; once the
// ring is empty no more come, until the next frame starts the line again. An
// interrupt that is not the transmitter's goes to the previous handler.
line_ready:
        push    %ax
        push    %bx
        push    %dx
        push    %ds
        push    %cs
        pop     %ds
        mov     $COM1+2, %dx
        in      %dx, %al
        test    $1, %al
        jnz     8f                      // nothing pending here
        call    kick
        mov     $0x20, %al              // end of interrupt
        out     %al, $0x20
        pop     %ds
        pop     %dx
        pop     %bx
        pop     %ax
        iret
8:      pop     %ds
        pop     %dx
        pop     %bx
        pop     %ax
        ljmp    *%cs:old_line

// INT 1Ch: sends what is left in the ring and takes what the voice sent.
// Keeps the registers those two use.
tick:
        push    %ax
        push    %bx
        push    %cx
        push    %dx
        push    %ds
        push    %cs
        pop     %ds
        cli
        cmpb    $0, in_tick
        jne     9f
        incb    in_tick
        call    listen
        call    pump                    // what earlier calls left, never waiting
        decb    in_tick
9:      pop     %ds
        pop     %dx
        pop     %cx
        pop     %bx
        pop     %ax
        ljmp    *%cs:old_tick

old_tick:       .word   0, 0
old_line:       .word   0, 0
old_keyboard:   .word   0, 0
tail_before:    .word   0               // the BIOS's key buffer tail and shift
shifts_before:  .byte   0               // states as a key interrupt began
ring_head:      .word   0               // next byte to fill
ring_tail:      .word   0               // next byte to send
frame_end:      .word   0               // where the frame being sent ends
patience:       .word   0               // ticks a paced say waits for progress
progress_at:    .word   0               // the tick of the voice's last progress
ping_sequence:  .byte   0               // of the last ping sent
last_echo:      .byte   0x80            // the last ping the voice echoed (none yet)
voice_here:     .byte   0               // a voice greeted us and answers
pace_asked:     .byte   0               // AH of the call: 1 for a paced say
protected:      .byte   0               // the last text was said under a quiet routine
in_tick:        .byte   0
draining:       .byte   0
voice_payload:  .space  10              // the voice last sent
voice_incoming: .space  10
voice_sent:     .byte   0
group_ended:    .byte   0               // the last say was an empty one

// The ring needs no bytes in the file: it lies over the installer, which has
// done its work before anything is queued.
        .equ    ring, install
        .equ    resident_end, ring + RING_SIZE

// ---------------------------------------------------------------- installer

install:
        cld
        mov     $candidates, %si        // already loaded?
1:      lodsb
        test    %al, %al
        jz      2f
        call    vector_address
        cmpw    $SPEECH_SIGNATURE_1 << 8 | SPEECH_SIGNATURE_0, %es:(%bx)
        jne     1b
        cmpw    $SPEECH_SIGNATURE_3 << 8 | SPEECH_SIGNATURE_2, %es:2(%bx)
        jne     1b
        // Loaded again, it sets COM1 up again: DOSBox-X's SERIAL command, which
        // connects COM1 to a voice started later, gives it a fresh UART (9600
        // bit/s, its interrupt off) on which the resident copy's bytes stall.
        call    open_line
        mov     $already, %dx
        mov     $0x4C01, %bp
        jmp     report
2:      mov     $candidates, %si        // take the first free candidate
3:      lodsb
        test    %al, %al
        jz      no_vector
        call    vector_address
        mov     %es, %cx
        or      %bx, %cx
        jz      4f                      // 0000:0000
        cmpb    $0xCF, %es:(%bx)        // or an IRET
        jne     3b
4:      push    %ax
        mov     $0x25, %ah
        mov     $signature, %dx
        int     $0x21
        mov     $0x2500 | SPEECH_KEY_VECTOR, %ax
        mov     $key_waiting, %dx
        int     $0x21
        mov     $0x351C, %ax
        int     $0x21
        mov     %bx, old_tick
        mov     %es, old_tick+2
        mov     $0x251C, %ax
        mov     $tick, %dx
        int     $0x21
        mov     $0x3509, %ax
        int     $0x21
        mov     %bx, old_keyboard
        mov     %es, old_keyboard+2
        mov     $0x2509, %ax
        mov     $keyboard, %dx
        int     $0x21
        mov     $0x350C, %ax
        int     $0x21
        mov     %bx, old_line
        mov     %es, old_line+2
        mov     $0x250C, %ax
        mov     $line_ready, %dx
        int     $0x21
        call    open_line
        call    greet
        pop     %ax
        push    %cs
        pop     %es
        mov     $installed_at, %di
        call    put_hex
        mov     0x2C, %es           // the environment is not needed
        mov     $0x49, %ah
        int     $0x21
        mov     $installed, %dx
        mov     $0x09, %ah
        int     $0x21
        mov     $resident_paragraphs, %dx
        mov     $0x3100, %ax
        int     $0x21

no_vector:
        mov     $no_room, %dx
        mov     $0x4C02, %bp
report: mov     $0x09, %ah
        int     $0x21
        mov     %bp, %ax
        int     $0x21

// ES:BX := the address stored at vector AL.
vector_address:
        xor     %bx, %bx
        mov     %bx, %es
        mov     %al, %bl
        shl     $2, %bx
        les     %es:(%bx), %bx
        ret

// 115200 bits a second, 8 data bits, no parity, one stop bit, no FIFOs; the
// transmitter's interrupt (IRQ 4) refills it, and what comes in is polled.
open_line:
        mov     $COM1_LCR, %dx
        mov     $0x80, %al
        out     %al, %dx
        mov     $COM1, %dx
        mov     $1, %al
        out     %al, %dx
        inc     %dx
        xor     %al, %al
        out     %al, %dx
        mov     $COM1_LCR, %dx
        mov     $0x03, %al
        out     %al, %dx
        dec     %dx                     // no FIFOs: with them on, FreeDOS in QEMU
        xor     %al, %al                // now and then crashed while we spoke
        out     %al, %dx
        mov     $COM1+4, %dx            // DTR, RTS, and OUT2, which lets the UART's
        mov     $0x0B, %al              // interrupt through to the PIC
        out     %al, %dx
        mov     $COM1+1, %dx            // an interrupt when the transmitter is empty
        mov     $0x02, %al
        out     %al, %dx
        in      $0x21, %al              // IRQ 4 unmasked
        and     $0xEF, %al
        out     %al, $0x21
        ret

// Says hello to the voice and waits a few seconds for its greeting, so that
// the first thing said is heard. Straight to the line: the ring lies over
// this code.
greet:
        mov     $waiting, %dx
        mov     $0x09, %ah
        int     $0x21
        mov     $hello_frame, %si
        mov     $4, %cx
1:      mov     $IDLE_POLLS, %bx
        mov     $COM1_LSR, %dx
2:      in      %dx, %al
        test    $LSR_THRE, %al
        jnz     3f
        dec     %bx
        jnz     2b
3:      lodsb
        mov     $COM1, %dx
        out     %al, %dx
        loop    1b
        sti
        call    now
        mov     %ax, %bx
4:      call    listen
        cmpb    $0, voice_here
        jne     5f
        call    now
        sub     %bx, %ax
        cmp     $HELLO_TICKS, %ax
        jb      4b
        mov     $unheard, %dx
        jmp     6f
5:      mov     $heard, %dx
6:      mov     $0x09, %ah
        int     $0x21
        ret

// Writes AL as two hex digits at DI.
put_hex:
        mov     %al, %ah
        shr     $4, %al
        call    1f
        mov     %ah, %al
1:      and     $0x0F, %al
        add     $'0', %al
        cmp     $'9', %al
        jbe     2f
        add     $'A' - '9' - 1, %al
2:      stosb
        ret

        .equ    resident_paragraphs, (resident_end - _start + 0x100 + 15) >> 4
        .globl  resident_end

// Every vector the driver may take: the screen reader looks at these, in
// this order. Not the port vector (66h): its offset word carries the printer
// port.
candidates:
        .byte   SPEECH_VECTORS_BEFORE_PORT, SPEECH_VECTORS_AFTER_PORT, 0

hello_frame:
        .byte   SOH, 'H', 0, 'H'
waiting:
        .ascii  "Waiting for the voice on COM1... $"
heard:
        .ascii  "it answers.\r\n$"
unheard:
        .ascii  "no answer; carrying on.\r\n$"
installed:
        .ascii  "Speech driver installed at vector "
installed_at:
        .ascii  "00h, speaking through COM1.\r\n$"
already:
        .ascii  "Speech driver already installed; COM1 set up again.\r\n$"
no_room:
        .ascii  "No free vector for the speech driver.\r\n$"
