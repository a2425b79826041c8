@ Test cartridge: a small GBA program that gives emulator tests something known to look at.
@
@ Header: title "TELLURIMTEST", game code "ZTLE" (in no emulator override table), maker "01".
@ Save type: 128 KiB flash (two 64 KiB banks). The emulator cannot tell this from the ROM, so hosts
@ force the 128 KiB flash type after loading.
@
@ In-chip work RAM (0x03000000):
@   +0x00 u32 magic 0x4C4C4554 ("TELL"), written once at start
@   +0x04 u32 frame counter, +1 every frame (at the start of line 159)
@   +0x08 u32 keys held this frame: ~KEYINPUT & 0x3FF (bit 0 A ... bit 3 Start ... bit 9 L)
@   +0x0C u32 keys held the frame before
@   +0x10 u32 sprite x, +0x14 u32 sprite y (the d-pad moves the sprite one pixel a frame)
@   +0x18 u32 saves written since start (n)
@   +0x1C u32 1 while a save is being written, else 0
@ On-board work RAM (0x02000000): 64 words, word i = 0x45570000 + i; at +0x100 a copy of the counter.
@
@ Picture (mode 0): palette 0 colours 1 red, 2 green, 3 yellow; object colour 1 white.
@   BG0, priority 0, map at 0x06004000: tile 1 (solid colour 1) on map columns 2-9, rows 2-7.
@   BG1, priority 2, map at 0x06004800: tile 2 (solid colour 2) on columns 6-19, rows 4-13, and
@     tile 3 (left four pixels colour 3, right four transparent) on all of row 15.
@   Object 0: 16x16, 16 colours, solid colour 1, priority 1, starting at x 72, y 56
@     (partly behind BG0, partly in front of BG1).
@   WIN0: x 168-223, y 96-143, admits BG0 and BG1 but not objects; outside admits everything.
@ Sound: square channel 1 at about 440 Hz, full volume on both sides.
@ Display, window and sound registers are written once at start, so a host may change them between
@ frames and they stay changed; each frame only object 0's position is written again.
@
@ Save: pressing Start (held now, not the frame before) writes save n + 1 in the third-generation
@ Pokemon layout: slot (n + 1) & 1 (slot 1 crosses into the second bank), 14 sectors of 4,096 bytes,
@ sector p holding section p, every section 3,968 bytes long, payload word w of section s being
@ ((n + 1) << 24) | (s << 16) | w, the footer carrying id, checksum, signature 0x08012025 and the
@ save counter n + 1. Each sector is erased first and each byte is polled until the flash settles.
@ No frames are counted while a save is written.

    .syntax unified
    .arm
    .section .text
    .global _start

    .equ IO, 0x04000000
    .equ VARS, 0x03000000
    .equ V_MAGIC, 0x00
    .equ V_FRAME, 0x04
    .equ V_KEYS, 0x08
    .equ V_PREVIOUS_KEYS, 0x0C
    .equ V_SPRITE_X, 0x10
    .equ V_SPRITE_Y, 0x14
    .equ V_SAVES, 0x18
    .equ V_SAVING, 0x1C
    .equ EWRAM, 0x02000000
    .equ KEY_START, 1 << 3
    .equ KEY_RIGHT, 1 << 4
    .equ KEY_LEFT, 1 << 5
    .equ KEY_UP, 1 << 6
    .equ KEY_DOWN, 1 << 7

    .include "cartridge/CartridgeHeader.inc"

_start:
    b reset
    .fill 156, 1, 0                                     @ logo area, unchecked without a BIOS
    header_bytes 'T', 'E', 'L', 'L', 'U', 'R', 'I', 'M', 'T', 'E', 'S', 'T'
    header_bytes 'Z', 'T', 'L', 'E'                     @ game code
    header_bytes '0', '1'                               @ maker code
    header_bytes 0x96, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0     @ fixed value, unit, device, reserved, version
    .byte (-header_sum - 0x19) & 0xFF                   @ header checksum
    .byte 0, 0

reset:
    ldr sp, =0x03007F00
    mov r12, #IO
    ldr r0, =0x4317                                     @ fast ROM wait states
    ldr r1, =IO + 0x204
    strh r0, [r1]
    mov r0, #0x80                                       @ forced blank while setting up
    strh r0, [r12]

    ldr r11, =VARS
    ldr r0, =0x4C4C4554
    str r0, [r11, #V_MAGIC]
    mov r0, #0
    str r0, [r11, #V_FRAME]
    str r0, [r11, #V_KEYS]
    str r0, [r11, #V_PREVIOUS_KEYS]
    str r0, [r11, #V_SAVES]
    str r0, [r11, #V_SAVING]
    mov r0, #72
    str r0, [r11, #V_SPRITE_X]
    mov r0, #56
    str r0, [r11, #V_SPRITE_Y]

    ldr r0, =EWRAM                                      @ known work RAM words
    ldr r1, =0x45570000
    mov r2, #64
1:  str r1, [r0], #4
    add r1, r1, #1
    subs r2, r2, #1
    bne 1b

    bl setup_palettes
    bl setup_tiles
    bl setup_maps
    bl setup_objects
    bl setup_sound

    ldr r0, =0x0800                                     @ BG0: priority 0, map block 8
    strh r0, [r12, #0x08]
    ldr r0, =0x0902                                     @ BG1: priority 2, map block 9
    strh r0, [r12, #0x0A]
    ldr r0, =(168 << 8) | 224                           @ WIN0 horizontal span
    strh r0, [r12, #0x40]
    ldr r0, =(96 << 8) | 144                            @ WIN0 vertical span
    strh r0, [r12, #0x44]
    ldr r0, =0x3F03                                     @ inside WIN0: BG0, BG1; outside: all
    strh r0, [r12, #0x48]
    mov r0, #0x3F
    strh r0, [r12, #0x4A]
    ldr r0, =0x3340                                     @ mode 0, BG0, BG1, objects, WIN0, 1D objects
    strh r0, [r12]

@ The frame's work runs at the start of the last visible line and ends well before the vertical
@ blank, so an emulator that stops there sees this frame's keys, counter and sprite position.
@ Line 159 is drawn after the work, so a moving sprite reaches that one line a frame early.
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
    ldr r1, =EWRAM + 0x100
    str r0, [r1]

    ldr r1, [r11, #V_KEYS]
    str r1, [r11, #V_PREVIOUS_KEYS]
    ldr r2, =IO + 0x130
    ldrh r0, [r2]
    mvn r0, r0
    ldr r2, =0x3FF
    and r0, r0, r2
    str r0, [r11, #V_KEYS]

    bl move_sprite
    ldr r0, =run_rules_sites                            @ a Thumb routine: the linker sets bit 0
    mov lr, pc
    bx r0
    @ The test sites must finish within line 159 (about 1,200 cycles): each returns at once when
    @ nothing is asked, and the longest asked site (a wild Pokemon's creation) runs first.
    ldr r0, =policy_sites
    mov lr, pc
    bx r0
    ldr r0, =strategy_sites
    mov lr, pc
    bx r0
    ldr r0, =shiny_search_sites
    mov lr, pc
    bx r0
    ldr r0, =lc_warp_sites
    mov lr, pc
    bx r0

    ldr r0, [r11, #V_KEYS]
    ldr r1, [r11, #V_PREVIOUS_KEYS]
    bic r0, r0, r1
    tst r0, #KEY_START
    blne write_save
    b main_loop

@ Moves object 0 by the d-pad keys in V_KEYS and writes its position to OAM.
move_sprite:
    ldr r0, [r11, #V_KEYS]
    ldr r1, [r11, #V_SPRITE_X]
    ldr r2, [r11, #V_SPRITE_Y]
    tst r0, #KEY_RIGHT
    addne r1, r1, #1
    tst r0, #KEY_LEFT
    subne r1, r1, #1
    tst r0, #KEY_UP
    subne r2, r2, #1
    tst r0, #KEY_DOWN
    addne r2, r2, #1
    ldr r3, =0x1FF
    and r1, r1, r3
    and r2, r2, #0xFF
    str r1, [r11, #V_SPRITE_X]
    str r2, [r11, #V_SPRITE_Y]
    ldr r3, =0x07000000
    strh r2, [r3]                                       @ attr 0: y, square, 16 colours
    orr r1, r1, #0x4000
    strh r1, [r3, #2]                                   @ attr 1: x, 16x16
    bx lr

setup_palettes:
    ldr r0, =0x05000000
    ldr r1, =0x5000                                     @ backdrop dark blue
    strh r1, [r0]
    ldr r1, =0x001F
    strh r1, [r0, #2]
    ldr r1, =0x03E0
    strh r1, [r0, #4]
    ldr r1, =0x03FF
    strh r1, [r0, #6]
    ldr r0, =0x05000200
    ldr r1, =0x7FFF
    strh r1, [r0, #2]
    bx lr

@ Background tiles 1 to 3 at 0x06000020, object tiles 0 to 3 at 0x06010000.
setup_tiles:
    ldr r0, =0x06000020
    ldr r1, =0x11111111
    mov r2, #8
1:  str r1, [r0], #4
    subs r2, r2, #1
    bne 1b
    ldr r1, =0x22222222
    mov r2, #8
2:  str r1, [r0], #4
    subs r2, r2, #1
    bne 2b
    ldr r1, =0x00003333
    mov r2, #8
3:  str r1, [r0], #4
    subs r2, r2, #1
    bne 3b
    ldr r0, =0x06010000
    ldr r1, =0x11111111
    mov r2, #32
4:  str r1, [r0], #4
    subs r2, r2, #1
    bne 4b
    bx lr

setup_maps:
    push {r4-r7, lr}
    ldr r0, =0x06004000                                 @ clear both 32x32 maps
    mov r1, #0
    mov r2, #1024
1:  str r1, [r0], #4
    subs r2, r2, #1
    bne 1b
    ldr r0, =0x06004000
    mov r1, #1
    mov r2, #2
    mov r3, #9
    mov r4, #2
    mov r5, #7
    bl fill_map
    ldr r0, =0x06004800
    mov r1, #2
    mov r2, #6
    mov r3, #19
    mov r4, #4
    mov r5, #13
    bl fill_map
    ldr r0, =0x06004800
    mov r1, #3
    mov r2, #0
    mov r3, #29
    mov r4, #15
    mov r5, #15
    bl fill_map
    pop {r4-r7, lr}
    bx lr

@ Puts tile r1 on map r0 over columns r2 to r3 and rows r4 to r5 (inclusive).
fill_map:
    push {r6, r7}
1:  mov r6, r2
2:  add r7, r6, r4, lsl #5
    add r7, r0, r7, lsl #1
    strh r1, [r7]
    add r6, r6, #1
    cmp r6, r3
    bls 2b
    add r4, r4, #1
    cmp r4, r5
    bls 1b
    pop {r6, r7}
    bx lr

@ Object 0 as the move leaves it; objects 1 to 127 hidden.
setup_objects:
    ldr r0, =0x07000000
    ldr r1, =0x0200                                     @ attr 0: not drawn
    add r2, r0, #8
    mov r3, #127
1:  strh r1, [r2], #8
    subs r3, r3, #1
    bne 1b
    mov r1, #56
    strh r1, [r0]
    ldr r1, =0x4000 | 72
    strh r1, [r0, #2]
    ldr r1, =0x0400                                     @ attr 2: tile 0, priority 1
    strh r1, [r0, #4]
    bx lr

setup_sound:
    mov r0, #0x80                                       @ master enable
    strh r0, [r12, #0x84]
    ldr r0, =0x0200
    strh r0, [r12, #0x88]
    ldr r0, =0x1177                                     @ channel 1 on both sides, full volume
    strh r0, [r12, #0x80]
    mov r0, #2                                          @ PSG at 100 %
    strh r0, [r12, #0x82]
    mov r0, #0x08                                       @ no sweep
    strh r0, [r12, #0x60]
    ldr r0, =0xF080                                     @ volume 15, no envelope, 50 % duty
    strh r0, [r12, #0x62]
    ldr r0, =0x8000 | 1750                              @ start, continuous, 131072 / (2048 - 1750) Hz
    strh r0, [r12, #0x64]
    bx lr

@ Writes save n + 1 (layout in the comment at the top).
write_save:
    push {r4, lr}
    mov r0, #1
    str r0, [r11, #V_SAVING]
    ldr r4, [r11, #V_SAVES]
    add r4, r4, #1                                      @ r4: save counter
    mov r0, r4
    mov r1, r4, lsl #24                                 @ payload tag: the counter in the top byte
    bl gen3_write_save
    str r4, [r11, #V_SAVES]
    mov r0, #0
    str r0, [r11, #V_SAVING]
    mov r12, #IO
    pop {r4, lr}
    bx lr

    .ltorg

    .include "cartridge/Gen3Save.inc"
    .include "cartridge/RunRulesSites.inc"

    .include "cartridge/RandomizerTables.inc"
    .include "cartridge/WorldTables.inc"
    .include "cartridge/PolicySites.inc"
    .include "cartridge/SaveRebuildRoutines.inc"
    .include "cartridge/TrainerStrategySites.inc"
    .include "cartridge/LiquidCrystalWarpSites.inc"
    .include "cartridge/ShinySearchSites.inc"
