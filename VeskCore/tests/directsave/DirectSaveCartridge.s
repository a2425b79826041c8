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
@ writes save n instead as the third-generation Pokemon games do: slot n & 1 of 128 KiB flash, 14
@ sectors of 4,096 bytes, sector p of the slot holding section p, every section 3,968 bytes long,
@ payload word w of section p being (p << 16) | w, the footer carrying id, checksum, signature
@ 0x08012025 and the counter n. The save block (on-board work RAM) holds at +10 the trainer ID that
@ section 0 holds at its byte 10.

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
    .equ TRAINER_ID_HIGH, 3                             @ bytes 10 to 13 of section 0: 00 00 03 00
    .equ SECTION_SIZE, 3968
    .equ SIGNATURE, 0x08012025
    .equ MODE_GEN3, 4

    .set header_sum, 0
    .macro header_bytes bytes:vararg
    .irp b, \bytes
    .byte \b
    .set header_sum, header_sum + (\b)
    .endr
    .endm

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
    ldr r3, =write_gen3_save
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

@ Writes save r0 in the third-generation layout (see the top).
    .org 0x700
    .arm
write_gen3_save:
    push {r4-r10, lr}
    mov r4, r0                                          @ r4: save counter
    and r5, r4, #1
    mov r6, #14
    mul r5, r6, r5                                      @ r5: first sector of the slot
    mov r6, #0                                          @ r6: section = position in the slot
next_section:
    add r7, r5, r6
    mov r7, r7, lsl #12                                 @ r7: flash offset of the sector
    mov r0, r7
    bl gen3_erase_sector
    mov r8, #0                                          @ r8: word index
    mov r9, #0                                          @ r9: checksum sum
1:  orr r10, r8, r6, lsl #16
    add r9, r9, r10
    add r0, r7, r8, lsl #2
    mov r1, r10
    bl gen3_program_word
    add r8, r8, #1
    cmp r8, #SECTION_SIZE / 4
    blo 1b
    add r9, r9, r9, lsr #16
    mov r9, r9, lsl #16                                 @ footer word 0: id | checksum << 16
    orr r1, r6, r9
    add r0, r7, #0xF00
    add r0, r0, #0xF4
    bl gen3_program_word
    ldr r1, =SIGNATURE
    add r0, r7, #0xF00
    add r0, r0, #0xF8
    bl gen3_program_word
    mov r1, r4
    add r0, r7, #0xF00
    add r0, r0, #0xFC
    bl gen3_program_word
    add r6, r6, #1
    cmp r6, #14
    blo next_section
    pop {r4-r10, lr}
    bx lr

@ Sends the command prefix 0xAA to 0x5555, 0x55 to 0x2AAA, then r0 to 0x5555. Keeps r0-r1.
gen3_command:
    ldr r2, =FLASH + 0x5555
    ldr r3, =FLASH + 0x2AAA
    mov r12, #0xAA
    strb r12, [r2]
    mov r12, #0x55
    strb r12, [r3]
    strb r0, [r2]
    bx lr

@ Selects the bank holding flash offset r0 and returns the bus address of r0 in it.
gen3_select:
    push {r0, lr}
    mov r0, #0xB0
    bl gen3_command
    pop {r0, lr}
    mov r1, r0, lsr #16
    ldr r2, =FLASH
    strb r1, [r2]
    bic r0, r0, #0xFF0000
    add r0, r0, r2
    bx lr

@ Erases the 4 KiB sector at flash offset r0 and waits until it reads erased.
gen3_erase_sector:
    push {r4, lr}
    bl gen3_select
    mov r4, r0
    mov r0, #0x80
    bl gen3_command
    mov r0, #0xAA
    ldr r2, =FLASH + 0x5555
    strb r0, [r2]
    mov r0, #0x55
    ldr r2, =FLASH + 0x2AAA
    strb r0, [r2]
    mov r0, #0x30
    strb r0, [r4]
1:  ldrb r0, [r4]
    cmp r0, #0xFF
    bne 1b
    pop {r4, lr}
    bx lr

@ Programs the word r1 little-endian at flash offset r0, one byte at a time.
gen3_program_word:
    push {r4-r6, lr}
    mov r5, r1
    bl gen3_select
    mov r4, r0
    mov r6, #4
1:  mov r0, #0xA0
    bl gen3_command
    and r1, r5, #0xFF
    strb r1, [r4]
2:  ldrb r0, [r4]
    cmp r0, r1
    bne 2b
    mov r5, r5, lsr #8
    add r4, r4, #1
    subs r6, r6, #1
    bne 1b
    pop {r4-r6, lr}
    bx lr
    .ltorg
