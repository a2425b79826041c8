@ Spinning test cartridge: a few frames that end as frames do, then one that never ends. It asks the BIOS
@ to decompress Huffman data whose tree has no leaf on any path through memory, so the emulator's
@ decompressor walks on for ever inside a single instruction and the frame's clock never moves.
@ In-chip work RAM: 0x03000000 counts the frames that ended (SpinningCartridge.hpp). Assembled with the
@ symbol SPIN_FIRST_FRAME defined, its very first frame never ends.

    .syntax unified
    .arm
    .section .text
    .global _start

    .equ IO, 0x04000000
    .equ VCOUNT, 0x06
    .equ FRAMES, 0x03000000
    .equ ENDED_FRAMES, 3
    .equ SOURCE, 0x02000000                         @ on-board work RAM: zero at start
    .equ HEADER, 0xFFFFFF28                         @ 16 MiB to come out, 8-bit leaves, an empty tree
    .equ DESTINATION, 0x06000000

    .include "cartridge/CartridgeHeader.inc"

_start:
    b reset
    .fill 156, 1, 0
    header_bytes 'S', 'P', 'I', 'N', 'N', 'I', 'N', 'G', ' ', ' ', ' ', ' '
    header_bytes 'Z', 'T', 'S', 'P'
    header_bytes '0', '1'
    header_bytes 0x96, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
    .byte (-header_sum - 0x19) & 0xFF
    .byte 0, 0

reset:
    ldr sp, =0x03007F00
    ldr r4, =FRAMES
    ldr r5, =IO
    mov r6, #0
    str r6, [r4]
    .ifdef SPIN_FIRST_FRAME
    b start_spinning
    .endif
next_frame:
    ldrh r0, [r5, #VCOUNT]
    cmp r0, #160
    bne next_frame
    add r6, r6, #1
    str r6, [r4]
leave_blank:
    ldrh r0, [r5, #VCOUNT]
    cmp r0, #160
    beq leave_blank
    cmp r6, #ENDED_FRAMES
    blo next_frame

start_spinning:
    ldr r0, =SOURCE
    ldr r1, =HEADER
    str r1, [r0]
    ldr r1, =DESTINATION
spin:
    swi 0x130000                                    @ HuffUnComp
    b spin
