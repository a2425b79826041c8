@ Direct-save test cartridge: a Thumb main loop that calls an overworld step every frame, and save
@ routines that a background copy of the core can run in its place. Addresses are fixed (.org) so
@ that DirectSaveCartridge.hpp can name them.
@
@ In-chip work RAM from 0x03000100: main callback word (the overworld step's Thumb address), five gate
@ bytes at +0x10 (the third holds 2), flag byte +0x18, save counter +0x20, save result (u16) +0x24,
@ error word +0x28, busy (u16) +0x2C, preserved word +0x30, "skip the overworld step" byte
@ +0x1A, save mode byte +0x1B (0 save; 1 never return; 2 return with a moved stack; 3 save after
@ waiting 30 frames; 4 save in the third-generation layout), frame counter +0x40, overworld steps run
@ +0x4C, finishing routine runs +0x50, pointer to the save block +0x54.
@ A save programs the new counter, little-endian, into the first four bytes of the flash. In mode 4 it
@ writes save n instead as the third-generation Pokemon games do (Gen3Save.inc, with no payload tag),
@ section 0 carrying at its byte 10 the trainer ID that the save block (on-board work RAM) holds at +10.

    .syntax unified
    .arm
    .section .text
    .global _start

    .equ IO, 0x04000000
    .equ VARS, 0x03000100
    .equ V_CALLBACK, 0x00
    .equ V_GATE, 0x10
    .equ V_FLAG, 0x18
    .equ V_COUNTER, 0x20
    .equ V_RESULT, 0x24
    .equ V_ERROR, 0x28
    .equ V_BUSY, 0x2C
    .equ V_PRESERVED, 0x30
    .equ V_FRAME, 0x40
    .equ V_SKIP, 0x1A
    .equ V_MODE, 0x1B
    .equ V_OVERWORLD_RUNS, 0x4C
    .equ V_FINISHED, 0x50
    .equ V_SAVE_BLOCK, 0x54
    .equ FLASH, 0x0E000000
    .equ SAVE_BLOCK, 0x02000000
    .equ TRAINER_ID_HIGH, 3                             @ the save block's trainer ID at boot: 00 00 03 00
    .equ MODE_GEN3, 4

    .include "cartridge/CartridgeHeader.inc"

_start:
    b reset
    .fill 156, 1, 0
    header_bytes 'D', 'I', 'R', 'E', 'C', 'T', 'S', 'A', 'V', 'E', ' ', ' '
    header_bytes 'Z', 'T', 'D', 'S'
    header_bytes '0', '1'
    header_bytes 0x96, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
    .byte (-header_sum - 0x19) & 0xFF
    .byte 0, 0

reset:
    ldr sp, =0x03007F00
    ldr r0, =0x4317
    ldr r1, =IO + 0x204
    strh r0, [r1]
    ldr r4, =VARS
    mov r0, #0
    mov r1, #0
1:  str r0, [r4, r1]
    add r1, r1, #4
    cmp r1, #0x60
    blo 1b
    ldr r0, =overworld_step + 1
    str r0, [r4, #V_CALLBACK]
    mov r0, #2
    strb r0, [r4, #V_GATE + 2]
    ldr r0, =SAVE_BLOCK
    str r0, [r4, #V_SAVE_BLOCK]
    mov r1, #0
    strh r1, [r0, #10]
    mov r1, #TRAINER_ID_HIGH
    strh r1, [r0, #12]
    ldr r0, =main_loop + 1
    bx r0
    .ltorg

    .thumb
    .thumb_func
main_loop:
    ldr r4, =VARS
    ldr r5, =IO + 0x06
1:  ldrh r0, [r5]                                       @ leave line 159
    cmp r0, #159
    beq 1b
2:  ldrh r0, [r5]                                       @ wait for line 159
    cmp r0, #159
    bne 2b
    ldr r0, [r4, #V_FRAME]
    adds r0, r0, #1
    str r0, [r4, #V_FRAME]
    ldrb r0, [r4, #V_SKIP]
    cmp r0, #0
    bne main_loop
    bl overworld_step
    b main_loop
    .ltorg

    .org 0x400
    .thumb_func
overworld_step:                                         @ the hook site; the hook replaces the second instruction
    push {lr}
    movs r0, #0
    ldr r1, =VARS + V_OVERWORLD_RUNS
    ldr r2, [r1]
    adds r2, r2, #1
    str r2, [r1]
    pop {r0}
    bx r0
    .ltorg

    .org 0x500
    .thumb_func
save_data:
    push {r4-r6, lr}
    ldr r4, =VARS
    ldrb r0, [r4, #V_MODE]
    cmp r0, #1
    bne 1f
0:  b 0b                                                @ never returns
1:  cmp r0, #MODE_GEN3
    bne 11f
    ldr r0, [r4, #V_COUNTER]
    adds r0, r0, #1
    movs r1, #0                                         @ payload tag: none
    ldr r3, =write_trainer_save
    bl call_r3
    b 7f
11: cmp r0, #3
    bne 3f
    movs r6, #30                                        @ wait 30 frames
    ldr r5, =IO + 0x06
2:  ldrh r0, [r5]
    cmp r0, #160
    bne 2b
21: ldrh r0, [r5]
    cmp r0, #160
    beq 21b
    subs r6, r6, #1
    bne 2b
3:  ldr r5, [r4, #V_COUNTER]
    adds r5, r5, #1
    ldr r6, =FLASH
4:  movs r0, #0xA0
    bl flash_command
    strb r5, [r6]
5:  ldrb r0, [r6]
    lsls r1, r5, #24
    lsrs r1, r1, #24
    cmp r0, r1
    bne 5b
    lsrs r5, r5, #8
    adds r6, r6, #1
    ldr r0, =FLASH + 4
    cmp r6, r0
    bne 4b
7:  ldr r5, [r4, #V_COUNTER]
    adds r5, r5, #1
    str r5, [r4, #V_COUNTER]
    movs r0, #1
    strh r0, [r4, #V_RESULT]
    movs r0, #0
    str r0, [r4, #V_ERROR]
    ldr r0, =0xDEAD
    str r0, [r4, #V_PRESERVED]
    ldrb r0, [r4, #V_MODE]
    cmp r0, #2
    bne 6f
    pop {r4-r6}
    pop {r1}
    sub sp, #8                                          @ returns with a moved stack
    bx r1
6:  pop {r4-r6}
    pop {r0}
    bx r0
    .ltorg

@ Calls the routine at r3, ARM or Thumb.
    .thumb_func
call_r3:
    bx r3

@ Writes the flash command r0 after the unlock sequence.
    .thumb_func
flash_command:
    ldr r1, =FLASH + 0x5555
    movs r2, #0xAA
    strb r2, [r1]
    ldr r3, =FLASH + 0x2AAA
    movs r2, #0x55
    strb r2, [r3]
    strb r0, [r1]
    bx lr
    .ltorg

    .org 0x600
    .thumb_func
finish_save:
    ldr r1, =VARS + V_FINISHED
    ldr r2, [r1]
    adds r2, r2, #1
    str r2, [r1]
    bx lr
    .ltorg

@ The third-generation writer, away from the routines whose code the profile names.
    .org 0x700
    .include "cartridge/Gen3Save.inc"

@ Writes save r0 with the tagged payload, except that section 0 takes the trainer ID from the save
@ block, as the game copies it there: a new trainer's save names that trainer (ARM).
write_trainer_save:
    ldr r2, =trainer_word
    b gen3_write_slot

trainer_word:
    orr r10, r8, r6, lsl #16
    orr r10, r10, r11
    cmp r6, #0
    bxne lr
    ldr r0, =SAVE_BLOCK
    cmp r8, #2                                          @ bytes 8 to 11: the ID's low half at 10
    ldrheq r1, [r0, #10]
    moveq r10, r10, lsl #16
    moveq r10, r10, lsr #16
    orreq r10, r10, r1, lsl #16
    cmp r8, #3                                          @ bytes 12 to 15: its high half at 12
    ldrheq r1, [r0, #12]
    moveq r10, r10, lsr #16
    moveq r10, r10, lsl #16
    orreq r10, r10, r1
    bx lr
    .ltorg

    .include "cartridge/RandomizerTables.inc"
    .include "cartridge/TrainerStrategySites.inc"
