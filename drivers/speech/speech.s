# SPEECH.COM: the speech driver. A small resident program that takes the
# screen reader's far calls (init, voice, say) and hands each one to the host
# as a frame out of COM1; the host voice speaks it. See docs/speech-driver.md
# and docs/wire-protocol.md.
#
# Memory, from the program segment prefix up:
#   PSP | signature + entry | key-waiting routine | tick | UART interrupt |
#   data | output ring (laid over the installer, which is not needed once
#   resident) | end of what stays
        .code16
        .text
        .globl  _start

        .equ    COM1, 0x3F8             # data; +1 interrupt enable; +2 ident;
        .equ    COM1_LCR, 0x3FB         # +3 line control; +4 modem control;
        .equ    COM1_LSR, 0x3FD         # +5 line status
        .equ    LSR_THRE, 0x20          # transmit holding register empty
        .equ    RING_SIZE, 512          # more than the longest frame (259)
        .equ    RING_MASK, RING_SIZE - 1
        .equ    IDLE_POLLS, 4096        # line polls without progress before a frame is dropped
        .equ    SOH, 0x01
        .equ    ARGS, 22                # first argument, from BP in `entry`

_start:
        jmp     install

# ---------------------------------------------------------------- resident

# The screen reader finds the driver by these four bytes at a vector and
# calls the byte after them. (As code they are two harmless compares.)
signature:
        .byte   0x3C, 0x0B, 0x3C, 0xFB

# Far call, command in AL; arguments on the caller's stack above the return
# address. Keeps every register but AX, and the flags; leaves the arguments
# for the caller to remove.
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
        cmp     $1, %al
        je      command_init
        cmp     $2, %al
        je      command_voice
        cmp     $7, %al
        je      command_say
        jmp     leave                   # an unknown command does nothing

command_init:
        movb    $0, voice_sent          # the host's voice starts afresh
        movb    $0, group_ended
        mov     $'I', %al
        xor     %cx, %cx
        jmp     send_and_leave

# The caller pushed mode, tone, fourth, pitch, speed; the frame carries them
# in that order, so the words are taken from the highest address down.
# A screen reader sends its voice before nearly everything it says, and on
# every timer tick; only a change is worth a frame on the line.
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
        les     ARGS(%bp), %si          # the caller's counted text
        mov     %es:(%si), %cl
        xor     %ch, %ch
        inc     %si
        jcxz    3f                      # an empty text only ends a group
        movb    $0, group_ended
        # A text said while the key-waiting vector is not ours was asked not to
        # be cut short (the caller put a quiet routine there): do not look for
        # keys while it is spoken. Otherwise look for a while, longer for a
        # longer text.
        xor     %ax, %ax
        mov     %ax, %ds
        mov     0x1F8, %bx
        mov     0x1FA, %dx
        push    %cs
        pop     %ds
        xor     %ax, %ax
        cmp     $key_waiting, %bx
        jne     1f
        mov     %cs, %bx
        cmp     %bx, %dx
        jne     1f
        mov     %cx, %ax
        shl     %ax
        add     $36, %ax                # two seconds and about nine characters a second
1:      mov     %ax, listen_ticks
2:      mov     $'S', %al
        jmp     send_and_leave
# A group already ended needs no second end: a program writing through the
# BIOS brings one with every call while chatter listens.
3:      cmpb    $0, group_ended
        jne     leave
        movb    $1, group_ended
        mov     $'S', %al

send_and_leave:
        call    send_frame
leave:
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

# Queues one frame, type in AL, CX payload bytes at ES:SI, and sends it.
# When the ring has no room even after sending what the line takes, the
# frame is dropped. Uses AX, BX, CX, DX, SI, DI; DS = CS.
send_frame:
        mov     %cx, %di
        add     $4, %di                 # SOH, type, length, check
        push    %ax
        call    room
        jae     3f
        call    drain
3:      pop     %ax
        pushf
        cli                             # the tick may queue a stop meanwhile
        push    %ax
        call    room
        pop     %ax
        jae     6f
        popf                            # the line is stuck: drop the frame
        ret
6:      mov     ring_head, %bx
        mov     %al, %dh                # the check starts with the type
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
        mov     %bx, ring_head          # the frame is whole: let it go
        popf
        jmp     drain

# CF=0 when the ring has room for DI more bytes. Uses AX.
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

# Sends what the ring holds as fast as the line takes it, waiting for the
# line at most IDLE_POLLS polls a byte; what is left waits for the next
# call or tick. Only one caller drains at a time. Uses AX, BX, CX, DX.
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
        jb      8f                      # nothing left
        loop    2b                      # the line is busy
8:      decb    draining
9:      ret

# Sends the next byte of the ring if the transmitter is free. Interrupts
# must be off. AL: 0 nothing to send, 1 sent, 2 line busy. Uses BX, DX.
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
        cmp     frame_end, %bx
        jne     1f
        push    %bx                     # a frame begins: note where it ends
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
        mov     %bx, ring_tail
        mov     $1, %al
9:      ret

# INT 7Eh: is a key waiting? The layout is fixed (others find the marker at
# offset 2 and may overwrite the jump at offset 34). As loaded it always
# answers AX = 0, so typing never cuts speech short; with the jump replaced
# by two NOPs it answers AL = 0FFh when the keyboard buffer's head and tail
# differ.
key_waiting:
        .byte   0xEB, 0x0A              # jmp short over the marker
        .ascii  "QVSPEECH"
        .byte   0, 0
        push    %ds                     # offset 12
        push    %bx
        mov     $0x40, %bx
        mov     %bx, %ds
        xor     %ax, %ax
        jmp     key_waiting_patch
key_waiting_done:
        pop     %bx
        pop     %ds
        iret
        .org    key_waiting + 34, 0x90
key_waiting_patch:
        jmp     key_waiting_done        # "no key"; two NOPs here turn the test on
        .org    key_waiting + 36
        mov     0x1A, %bl
        cmp     0x1C, %bl
        je      key_waiting_done
        mov     $0xFF, %al
        jmp     key_waiting_done

# INT 1Ch: sends what is left in the ring, and for a while after a say asks INT 7Eh
# (through its vector, whoever answers it) whether a key is waiting; the
# first time it sees a given key it drops what is not yet sent and sends a
# stop.
tick:
        push    %ax
        push    %bx
        push    %cx
        push    %dx
        push    %si
        push    %di
        push    %bp
        push    %ds
        push    %es
        push    %cs
        pop     %ds
        cli
        cmpb    $0, in_tick
        jne     9f
        incb    in_tick
        call    drain                   # what an earlier call could not send
        cmpw    $0, listen_ticks
        je      8f
        decw    listen_ticks
        xor     %ax, %ax
        mov     %ax, %es
        mov     %es:0x1F8, %ax
        or      %es:0x1FA, %ax
        jz      8f                      # nobody answers INT 7Eh
        int     $0x7E
        cmp     $0xFF, %al
        je      1f
        movb    $0xFF, stop_tail        # no key: the next one is new
        jmp     8f
1:      mov     $0x40, %ax
        mov     %ax, %es
        mov     %es:0x1C, %al           # the key is known by the buffer's tail
        cmp     stop_tail, %al
        je      8f
        mov     %al, stop_tail
        movw    $0, listen_ticks
        mov     frame_end, %ax          # keep only the frame on the line
        mov     %ax, ring_head
        mov     $'X', %al
        xor     %cx, %cx
        call    send_frame
8:      decb    in_tick
9:      pop     %es
        pop     %ds
        pop     %bp
        pop     %di
        pop     %si
        pop     %dx
        pop     %cx
        pop     %bx
        pop     %ax
        ljmp    *%cs:old_tick

old_tick:       .word   0, 0
ring_head:      .word   0               # next byte to fill
ring_tail:      .word   0               # next byte to send
frame_end:      .word   0               # where the frame being sent ends
listen_ticks:   .word   0               # ticks left to look for a key
stop_tail:      .byte   0xFF            # the key last answered by a stop
in_tick:        .byte   0
draining:       .byte   0
voice_payload:  .space  10              # the voice last sent
voice_incoming: .space  10
voice_sent:     .byte   0
group_ended:    .byte   0               # the last say was an empty one

# The ring needs no bytes in the file: it lies over the installer, which has
# done its work before anything is queued.
        .equ    ring, install
        .equ    resident_end, ring + RING_SIZE

# ---------------------------------------------------------------- installer

install:
        cld
        mov     $candidates, %si        # already loaded?
1:      lodsb
        test    %al, %al
        jz      2f
        call    vector_address
        cmpw    $0x0B3C, %es:(%bx)
        jne     1b
        cmpw    $0xFB3C, %es:2(%bx)
        jne     1b
        mov     $already, %dx
        mov     $0x4C01, %bp
        jmp     report
2:      mov     $candidates, %si        # take the first free candidate
3:      lodsb
        test    %al, %al
        jz      no_vector
        call    vector_address
        mov     %es, %cx
        or      %bx, %cx
        jz      4f                      # 0000:0000
        cmpb    $0xCF, %es:(%bx)        # or an IRET
        jne     3b
4:      push    %ax
        mov     $0x25, %ah
        mov     $signature, %dx
        int     $0x21
        mov     $0x257E, %ax
        mov     $key_waiting, %dx
        int     $0x21
        mov     $0x351C, %ax
        int     $0x21
        mov     %bx, old_tick
        mov     %es, old_tick+2
        mov     $0x251C, %ax
        mov     $tick, %dx
        int     $0x21
        call    open_line
        pop     %ax
        push    %cs
        pop     %es
        mov     $installed_at, %di
        call    put_hex
        mov     0x2C, %es           # the environment is not needed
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

# ES:BX := the address stored at vector AL.
vector_address:
        xor     %bx, %bx
        mov     %bx, %es
        mov     %al, %bl
        shl     $2, %bx
        les     %es:(%bx), %bx
        ret

# 115200 bits a second, 8 data bits, no parity, one stop bit, no
# interrupts: the driver polls the line.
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
        dec     %dx                     # no FIFO
        xor     %al, %al
        out     %al, %dx
        mov     $COM1+4, %dx            # DTR, RTS
        mov     $0x03, %al
        out     %al, %dx
        mov     $COM1+1, %dx
        xor     %al, %al
        out     %al, %dx
        ret

# Writes AL as two hex digits at DI.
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

# Every vector the driver may take: the screen reader looks at these, in
# this order. Not 66h: its offset word carries the printer port.
candidates:
        .byte   0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x67
        .byte   0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF9, 0xFC, 0xFD, 0

installed:
        .ascii  "Speech driver installed at vector "
installed_at:
        .ascii  "00h, speaking through COM1.\r\n$"
already:
        .ascii  "Speech driver already installed.\r\n$"
no_room:
        .ascii  "No free vector for the speech driver.\r\n$"
