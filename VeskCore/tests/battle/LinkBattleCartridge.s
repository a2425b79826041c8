@ Link battle test cartridge: a small GBA program shaped like a game that the battle pair can run. Its main
@ loop calls two main callbacks once a frame; the pair runs its routines and starts its link battle through
@ them, exactly as it does with a real game.
@
@ Header game code "BPRE", so the emulator gives it the 128 KiB flash of the game it imitates.
@
@ In-chip work RAM (0x03000000):
@   +0x00 u32 frame counter
@   +0x04 main callback 1, +0x08 main callback 2 (Thumb routine | 1, or 0), +0x0C cleared by the pair
@   +0x10 u32 random state, +0x14 save block 1 pointer, +0x18 save block 2 pointer
@   +0x20 u32 link state: 0 mode set, 1 ready to send, 2 sent, 3 battling, 4 over
@   +0x24 u32 the value received from the other game (its first party byte)
@   +0x28 u32 the last multiplayer words seen (player 0's in the low half, player 1's in the high half)
@   +0x2C u32 multiplayer transfers this game saw complete
@   +0x30 u32 set-up routines run: +1, +0x10 and +0x100 for the first, second and third
@ On-board work RAM (0x02000000): the party (600 bytes), +0x260 party count, +0x264 battle type flags,
@   +0x268 outcome (1 won, 2 lost, 3 neither), +0x26C u16 player number, +0x270 link type, +0x274 opponent,
@   +0x280 link player names, +0x300 battle text, save block 1 at +0x1000, save block 2 at +0x2000.
@
@ The battle: both games put 0xA500 | their first party byte on the link; player 0 starts transfers until
@ it sees player 1's word, player 1 waits for player 0's. Then each game compares the two bytes (higher wins)
@ and keeps exchanging its frame counter every frame until its player presses A, which ends its battle.

    .syntax unified
    .arm
    .section .text
    .global _start

    .equ IO, 0x04000000
    .equ VARS, 0x03000000
    .equ V_FRAME, 0x00
    .equ V_CALLBACK1, 0x04
    .equ V_CALLBACK2, 0x08
    .equ V_SAVE_BLOCK1, 0x14
    .equ V_SAVE_BLOCK2, 0x18
    .equ V_LINK_STATE, 0x20
    .equ V_RECEIVED, 0x24
    .equ V_LAST_WORDS, 0x28
    .equ V_TRANSFERS, 0x2C
    .equ V_SETUPS, 0x30
    .equ PARTY, 0x02000000
    .equ OUTCOME, 0x02000268
    .equ PLAYER_NUMBER, 0x0200026C
    .equ SIOMULTI0, 0x120
    .equ SIOMULTI1, 0x122
    .equ SIOCNT, 0x128
    .equ SIOMLT_SEND, 0x12A
    .equ KEYINPUT, 0x130
    .equ RCNT, 0x134
    .equ MULTI_MODE, 0x2003                             @ multiplayer, 115,200 bps
    .equ SIO_BUSY, 0x80

    .include "cartridge/CartridgeHeader.inc"

_start:
    b reset
    .fill 156, 1, 0                                     @ logo area, unchecked without a BIOS
    header_bytes 'L', 'I', 'N', 'K', 'B', 'A', 'T', 'T', 'L', 'E', 0, 0
    header_bytes 'B', 'P', 'R', 'E'                     @ game code
    header_bytes '0', '1'                               @ maker code
    header_bytes 0x96, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0     @ fixed value, unit, device, reserved, version
    .byte (-header_sum - 0x19) & 0xFF                   @ header checksum
    .byte 0, 0

reset:
    ldr sp, =0x03007F00
    mov r12, #IO
    ldr r11, =VARS
    ldr r0, =0x02001000
    str r0, [r11, #V_SAVE_BLOCK1]
    ldr r0, =0x02002000
    str r0, [r11, #V_SAVE_BLOCK2]
    mov r0, #0x0100                                     @ mode 0, BG0 on: the picture is the backdrop
    strh r0, [r12]

main_loop:
1:  ldrh r0, [r12, #0x06]                               @ leave line 159
    cmp r0, #159
    beq 1b
2:  ldrh r0, [r12, #0x06]                               @ wait for line 159
    cmp r0, #159
    bne 2b
    ldr r0, [r11, #V_FRAME]
    add r0, r0, #1
    str r0, [r11, #V_FRAME]
    ldr r1, =0x05000000                                 @ the backdrop colour follows the frame counter
    strh r0, [r1]

    ldr r0, [r11, #V_CALLBACK1]
    cmp r0, #0
    movne lr, pc
    bxne r0
    ldr r0, [r11, #V_CALLBACK2]
    cmp r0, #0
    movne lr, pc
    bxne r0
    mov r12, #IO
    ldr r11, =VARS
    b main_loop

    .ltorg

    .org 0x1000
    .thumb

    .thumb_func
setup_first:
    movs r1, #0x01
    b count_setup

    .org 0x1010
    .thumb_func
setup_second:
    movs r1, #0x10
    b count_setup

    .org 0x1020
    .thumb_func
setup_third:
    movs r1, #0x80
    lsls r1, r1, #1
count_setup:
    ldr r0, =VARS + V_SETUPS
    ldr r2, [r0]
    adds r2, r2, r1
    str r2, [r0]
    bx lr

    .ltorg

    .org 0x1100
@ Main callback 2 while the battle runs; r4 the variables, r5 the IO registers, r6 the link state.
    .thumb_func
battle_start:
    push {r4, r5, r6, lr}
    ldr r4, =VARS
    ldr r5, =IO
    ldr r6, [r4, #V_LINK_STATE]
    cmp r6, #0
    beq set_mode
    cmp r6, #1
    beq send_first
    cmp r6, #2
    beq receive_first
    cmp r6, #3
    beq battling
    b battle_return

set_mode:
    ldr r0, =RCNT
    movs r1, #0
    strh r1, [r5, r0]
    ldr r0, =SIOCNT
    ldr r1, =MULTI_MODE
    strh r1, [r5, r0]
    ldr r0, =PARTY
    ldrb r1, [r0]
    ldr r0, =0xA500
    orrs r1, r1, r0
    ldr r0, =SIOMLT_SEND
    strh r1, [r5, r0]
    movs r6, #1
    b store_state

send_first:
    movs r6, #2
    bl is_player_zero
    beq store_state                                     @ player 1 waits for player 0's transfer
    bl start_transfer
    b store_state

receive_first:
    bl is_player_zero
    ldr r0, =SIOMULTI0
    beq 1f
    ldr r0, =SIOMULTI1                                  @ player 0 reads player 1's word
1:  ldr r1, =SIOCNT
    ldrh r1, [r5, r1]
    movs r2, #SIO_BUSY
    tst r1, r2
    bne battle_return
    ldrh r1, [r5, r0]
    lsrs r2, r1, #8
    cmp r2, #0xA5
    beq 2f
    bl is_player_zero
    beq battle_return                                   @ player 1 keeps waiting
    movs r6, #1                                         @ player 0 sends again
    b store_state
2:  movs r2, #0xFF
    ands r1, r1, r2
    str r1, [r4, #V_RECEIVED]
    bl decide_outcome
    movs r6, #3
    b store_state

battling:
    ldr r0, =SIOCNT
    ldrh r1, [r5, r0]
    movs r2, #SIO_BUSY
    tst r1, r2
    bne 3f
    ldr r0, =SIOMULTI0                                  @ both words of the last transfer
    ldr r1, [r5, r0]
    ldr r2, [r4, #V_LAST_WORDS]
    cmp r1, r2
    beq 1f
    str r1, [r4, #V_LAST_WORDS]
    ldr r2, [r4, #V_TRANSFERS]
    adds r2, r2, #1
    str r2, [r4, #V_TRANSFERS]
1:  ldr r1, [r4, #V_FRAME]
    ldr r0, =SIOMLT_SEND
    strh r1, [r5, r0]
    bl is_player_zero
    beq 3f
    bl start_transfer
3:  ldr r0, =KEYINPUT
    ldrh r1, [r5, r0]
    movs r2, #1                                         @ A, active low
    tst r1, r2
    bne battle_return
    ldr r0, =battle_end
    str r0, [r4, #V_CALLBACK2]
    movs r6, #4

store_state:
    str r6, [r4, #V_LINK_STATE]
battle_return:
    pop {r4, r5, r6}
    pop {r0}
    bx r0

@ Z clear for player 0 (so `beq` is taken for player 1).
    .thumb_func
is_player_zero:
    ldr r0, =PLAYER_NUMBER
    ldrh r0, [r0]
    cmp r0, #0
    bne 1f
    movs r0, #1
    cmp r0, #0
    bx lr
1:  movs r0, #0
    cmp r0, #0
    bx lr

    .thumb_func
start_transfer:
    ldr r0, =SIOCNT
    ldr r1, =MULTI_MODE | SIO_BUSY
    strh r1, [r5, r0]
    bx lr

@ Outcome: 1 when this game's first party byte is higher than the other's, 2 when lower, 3 when equal.
    .thumb_func
decide_outcome:
    ldr r0, =PARTY
    ldrb r0, [r0]
    ldr r1, [r4, #V_RECEIVED]
    movs r2, #3
    cmp r0, r1
    beq 1f
    movs r2, #1
    bhi 1f
    movs r2, #2
1:  ldr r0, =OUTCOME
    strb r2, [r0]
    bx lr

    .ltorg

@ Main callback 2 while the finished battle winds up: one frame, then no callback. A game whose second party
@ byte is 0xEE writes its save here (byte 0 of the flash becomes 0x42), as a battle must never do.
    .org 0x1400
    .thumb_func
battle_end:
    ldr r0, =PARTY
    ldrb r0, [r0, #1]
    cmp r0, #0xEE
    bne 1f
    ldr r0, =0x0E005555
    ldr r2, =0x0E002AAA
    movs r1, #0xAA
    strb r1, [r0]
    movs r1, #0x55
    strb r1, [r2]
    movs r1, #0xA0
    strb r1, [r0]
    ldr r0, =0x0E000000
    movs r1, #0x42
    strb r1, [r0]
1:  ldr r0, =VARS
    movs r1, #0
    str r1, [r0, #V_CALLBACK2]
    bx lr

    .ltorg

@ The message code's three hook instructions, where the battle text presentation plants its breakpoints: the
@ start of building a message, the copy of one byte into it and the start of printing. This game never runs
@ them: it prints no battle text.
    .org 0x1500
    .thumb
message_hooks:
    push {r4-r7, lr}
    ldrb r1, [r4]
    push {r4-r7, lr}
