@ World test cartridge: a player on a small map, kept in memory where the third-generation Pokemon games
@ keep it, so the world readers, the presence reader and the save code read it as they read a game.
@ WorldCartridge.hpp names every address; the game profile entry of the tests describes them.
@
@ Header: title "TELLURIMWRLD", game code "ZTWD", maker "01". Save: 128 KiB flash, which hosts force.
@
@ Assembled with the symbol WORLD_SECOND_REGION defined, it is a second region's game: title
@ "TELLURIMWRL2", game code "ZTWE", and its map is the cave of WorldTables.inc (group 0, map 2), of which the
@ player walks the same 10 x 10 tiles.
@
@ Assembled with the symbol WORLD_NUZLOCKE defined, it is a nuzlocke game: title "TELLURIMWRLN", game code
@ "ZTWN", its party where FireRed keeps it, the run-rules sites of RunRulesSites.inc and the game tables of
@ RandomizerTables.inc, and keys that start a wild battle, catch and make a Pokemon faint
@ (WorldNuzlocke.inc). Its save counter is FireRed's too, and FireRed's save routines stand in at FireRed's
@ addresses (FireRedSaveStandIns.inc), so a save is rebuilt from a run's checkpoint as from FireRed's: the
@ code starts after the one at 0x080007C8, and the image is 2 MiB.
@
@ The map is the pond of WorldTables.inc (group 1, map 1, 10 x 10 tiles); the player starts on tile (4, 4)
@ facing south, drawn by the person's graphics (id 8): the game draws that figure itself at the middle of
@ the picture, on a backdrop of muted green, its eyes showing the way it faces. A newly pressed direction
@ the player does not face turns the player; one the player faces steps one tile that way unless it leaves
@ the map. Save block 1 holds the tile and the map; the player's object event holds the tile plus 7, as
@ the games keep it. FireRed's pointers to the save blocks and, each frame, a copy of the party where
@ FireRed keeps it are there too, for the readers of a running game's inventory (the nuzlocke build keeps
@ its party there).
@
@ The start menu and its save dialog run as the games run theirs: task 0 runs a function, the start menu's
@ task runs the menu callback, and the save dialog's callback runs the dialog step. Every such function is
@ named by its entry in the table at 0x08046800 with bit 0 set, as the games name their Thumb functions.
@ Start (newly pressed, while the field is free) opens the start menu: its window id becomes 0, the field
@ locks and the menu's task is built on the next frame. Down and Up move the cursor over seven items (0 to
@ 6, item 4 is SAVE, item 6 EXIT); A on EXIT, B or Start close it. A on SAVE starts the dialog: it prints
@ the question, asks yes or no, prints whether to overwrite the save and asks, prints that it saves,
@ writes the save, prints the result and closes the menu. Each message prints for some frames with the
@ printer active; a question's cursor starts on YES (0), Up and Down move it, A answers, B answers NO,
@ and NO closes the menu. A save copies the party into save block 1 (count at +0x34, records at +0x38),
@ increments the save counter, writes section 0 from save block 2, sections 1 to 4 from save block 1 and
@ sections 5 to 13 from the storage (Gen3Save.inc; the blocks, the storage and the sections' checksummed
@ lengths are FireRed's), and reports success in the attempt status. At reset the newest save in the
@ flash, if any, is loaded back with its counter and party, and the player stands on its tile. Without
@ one a new game begins with its introduction, as the games' new games do: callback2 holds FireRed's
@ new-game callback and no save file is loaded, until a key is pressed, which the game then plays in
@ the overworld. R (but for the nuzlocke build, which keeps FireRed's callback2 for its run) ends the
@ introduction as FireRed's new game does, for hosts that drive one: for 20 frames callback2 (and
@ FireRed's callback2) holds FireRed's naming screen's, and keys are not read; then on one frame FireRed's
@ new-game setup's, which sets the different-save-file flag and stores the trainer id through a Thumb
@ routine of four byte stores (a trainer identity hooks it, as it hooks FireRed's); and the game plays in
@ the overworld with its save file empty until its first save, which makes the save file its own.
@
@ A new game's party holds two valid, encrypted, checksummed records of the trainer "ASH", trainer id
@ 0xD4313039: a Pikachu and a Bulbasaur, or a Squirtle and a Charmander when the key that ends the
@ introduction is Select, as a player picks a partner. B and Select keep the partners' fixed personalities
@ (24000 and 120000, 48000 and 96000), which the tests name; any other key draws them for the new game
@ from its frame and the date and time of the cartridge's clock, which hosts add as they add one to the
@ games that have one (the nuzlocke build keeps them fixed, and has no clock), and L also names the first
@ partner "SPARKY".
@
@ A new game (but for the nuzlocke build's) holds money and items where FireRed keeps its belongings: 3000,
@ and in the bag three Potions and five Poke Balls (the second region's new game: 500 and an empty bag),
@ each quantity and the money exclusive-or the key save block 2 keeps there, as the games encode them; the
@ items' names are in the ROM's item table, 44 bytes a record, as FireRed keeps its own.
@
@ R newly pressed in the free field switches the first two party records, as a player does on the games'
@ party menu, without saving.
@
@ A, B, Start and Select held together in the free field reset the game, as the games' soft reset does, and
@ the player begins a new game over the saved one, as New Game on the games' title menu does: the
@ introduction runs again with the save file still loaded and the different-save-file flag set, for a
@ trainer of another id (0x2B1C0D5E), with the new game's party and the player on the start tile. The
@ game's next save clears the flag.
@
@ A sign on the north shore, the map sections of the shores and the start menu's names are there for the
@ game text readers (WorldReading.inc).

    .syntax unified
    .arm
    .section .text
    .global _start

    .equ IO, 0x04000000
    .equ KEY_A, 1 << 0
    .equ KEY_B, 1 << 1
    .equ KEY_SELECT, 1 << 2
    .equ KEY_START, 1 << 3
    .equ KEY_RIGHT, 1 << 4
    .equ KEY_LEFT, 1 << 5
    .equ KEY_UP, 1 << 6
    .equ KEY_DOWN, 1 << 7
    .equ KEY_R, 1 << 8
    .equ KEY_L, 1 << 9

@ In-chip work RAM.
    .equ VARS, 0x03000000                               @ the cartridge's own: magic, keys, previous keys
    .equ V_MAGIC, 0x00
    .equ V_KEYS, 0x04
    .equ V_PREVIOUS_KEYS, 0x08
    .equ V_MESSAGE_FRAMES, 0x0C                         @ frames the printed message still takes
                                                        @ 0x10, 0x14, 0x18: FireRed's help video,
                                                        @ failed-save and quest log states, always 0
    .equ V_NAMING_FRAMES, 0x20                          @ frames the trainer's naming still takes
    .equ SAVE_BLOCK1_PTR, 0x03000100
    .equ SAVE_BLOCK2_PTR, 0x03000104
    .equ STORAGE_PTR, 0x03005010
    .equ FIRERED_SAVE_BLOCK1_PTR, 0x03005008            @ FireRed's pointers to its save blocks
    .equ FIRERED_CALLBACK2, 0x030030F4                  @ FireRed's callback2, while the trainer is named
    .equ TASKS, 0x03000200                              @ 16 tasks of 40 bytes, none running
    .equ FIELD_CAMERA, 0x03000500
    .equ PAN_H, 0x03000520
    .equ PAN_V, 0x03000522
    .equ LOCK_FIELD_CONTROLS, 0x03000524
    .equ SCRIPT_CONTEXT_STATUS, 0x03000525              @ 2: no script runs
    .equ FLASH_REMAINING, 0x03000528
    .ifdef WORLD_NUZLOCKE
    .equ SAVE_COUNTER, 0x03005390                       @ FireRed's, which a rebuilt save counts on from
    .else
    .equ SAVE_COUNTER, 0x0300052C
    .endif
    .equ SAVE_FILE_STATUS, 0x03000530                   @ 1: the save loaded fine
    .equ SAVE_DIALOG_STEP, 0x03000534
    .equ SAVE_ATTEMPT_STATUS, 0x03000538                @ 1: the last save succeeded
    .equ DAMAGED_SECTORS, 0x0300053C
    .equ MAIN, 0x03001000                               @ callback2 +4, intrCheck +0x1C, counter +0x24
    .equ MAIN_CALLBACK2, 0x04
    .equ MAIN_VBLANK_COUNTER2, 0x24
    .equ MAIN_HELD_KEYS, 0x2C
    .equ MAIN_NEW_KEYS, 0x2E
    .equ CLOCK_PORT, 0x080000C4                         @ data, direction +2, read enable +4
    .equ CLOCK_READ_DATE_TIME, 0x65                     @ the chip's command, sent highest bit first
    .equ OVERWORLD_CB2, 0x08000401                      @ the value callback2 holds in the overworld
    .equ OVERWORLD_CB1, 0x08056535                      @ and callback1: FireRed's overworld callback
    .equ NEW_GAME_CB2, 0x0812EB11                       @ callback2 while a new game's introduction runs
    .equ NAMING_CB2, 0x0809D9E1                         @ while its trainer is named: FireRed's
    .equ NEW_GAME_SETUP_CB2, 0x08056645                 @ on the frame the trainer id is stored: FireRed's
    .equ NAMING_FRAMES, 20
    .equ SOFT_RESET_KEYS, KEY_A | KEY_B | KEY_START | KEY_SELECT
    .equ NEW_TRAINER_ID, 0x2B1C0D5E                     @ the trainer of a new game over a saved one

@ On-board work RAM.
    .equ SPRITES, 0x02000000                            @ 64 sprites of 68 bytes
    .equ PALETTE_UNFADED, 0x02002000
    .equ PALETTE_FADED, 0x02002400
    .equ OBJECT_EVENTS, 0x02003000                      @ 16 object events of 36 bytes
    .equ PLAYER_AVATAR, 0x02003240
    .equ MAP_HEADER, 0x02003260
    .equ PALETTE_FADE_ACTIVE, 0x02003280
    .equ MESSAGE_BOX, 0x02003281
    .equ START_MENU_WINDOW, 0x02003290
    .equ START_MENU_CURSOR, 0x02003291
    .equ START_MENU_COUNT, 0x02003292
    .equ START_MENU_ORDER, 0x02003293
    .equ DIFFERENT_SAVE_FILE, 0x020032A0
    .equ START_MENU_CALLBACK, 0x020032A4
    .equ YES_NO_CURSOR, 0x020032A8
    .equ TEXT_PRINTER, 0x020032C0                       @ +27: printing, +28: waiting for no key
    .equ FIGURE, 0x02003400                             @ the player's figure as it is drawn next
    .equ FIGURE_BYTES, 256
    .ifdef WORLD_NUZLOCKE
    .equ PARTY_COUNT, 0x02024029                        @ FireRed's, where the run rules read it
    .equ PARTY, 0x02024284
    .else
    .equ PARTY_COUNT, 0x02004000                        @ u32
    .equ PARTY, 0x02004004
    .equ FIRERED_PARTY_COUNT, 0x02024029                @ FireRed's, mirrored from the game's own
    .equ FIRERED_PARTY, 0x02024284
    .endif
    .equ SAVE_BLOCK2, 0x02024588                        @ FireRed's save blocks and storage
    .equ SAVE_BLOCK1, 0x0202552C
    .equ STORAGE, 0x02029314
    .equ STORAGE_BYTES, 8 * 3968 + 2000

    .ifdef WORLD_SECOND_REGION
    .equ MAP_ID, 0x0200                                 @ group 0, map 2
    .equ MAP_HEADER_ROM, 0x08047458                     @ the cave's header (WorldTables.inc)
    .else
    .equ MAP_ID, 0x0101                                 @ group 1, map 1
    .equ MAP_HEADER_ROM, 0x080474AC                     @ the pond's header (WorldTables.inc)
    .endif
    .equ MAP_OFFSET, 7                                  @ object event coordinates are tiles + 7
    .equ MAP_WIDTH, 10
    .equ MAP_HEIGHT, 10
    .equ START_X, 4
    .equ START_Y, 4
    .equ SOUTH, 1
    .equ NORTH, 2
    .equ WEST, 3
    .equ EAST, 4
    .equ MENU_ITEMS, 7
    .equ MENU_SAVE, 4
    .equ MENU_EXIT, 6
    .equ PROMPT_FRAMES, 4
    .equ RESULT_FRAMES, 30
    .equ SPECIES_NAMES, 26
    .equ MOVE_NAMES, 85
    .equ ITEM_NAMES, 14
    .equ ITEM_POKE_BALL, 4
    .equ ITEM_POTION, 13
    .equ BELONGINGS, 0x290                              @ in save block 1: the money first
    .equ BELONGINGS_BYTES, 872
    .equ ITEMS_POCKET, 0x310
    .equ BALLS_POCKET, 0x430
    .equ ENCRYPTION_KEY, 0xF20                          @ in save block 2
    .ifdef WORLD_SECOND_REGION
    .equ NEW_GAME_MONEY, 500
    .else
    .equ NEW_GAME_MONEY, 3000
    .endif

    .include "cartridge/CartridgeHeader.inc"

_start:
    b reset
    .fill 156, 1, 0                                     @ logo area, unchecked without a BIOS
    .ifdef WORLD_SECOND_REGION
    header_bytes 'T', 'E', 'L', 'L', 'U', 'R', 'I', 'M', 'W', 'R', 'L', '2'
    header_bytes 'Z', 'T', 'W', 'E'                     @ game code
    .else
    .ifdef WORLD_NUZLOCKE
    header_bytes 'T', 'E', 'L', 'L', 'U', 'R', 'I', 'M', 'W', 'R', 'L', 'N'
    header_bytes 'Z', 'T', 'W', 'N'                     @ game code
    .else
    header_bytes 'T', 'E', 'L', 'L', 'U', 'R', 'I', 'M', 'W', 'R', 'L', 'D'
    header_bytes 'Z', 'T', 'W', 'D'                     @ game code
    .endif
    .endif
    header_bytes '0', '1'                               @ maker code
    header_bytes 0x96, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0     @ fixed value, unit, device, reserved, version
    .byte (-header_sum - 0x19) & 0xFF                   @ header checksum
    .byte 0, 0

    .ifdef WORLD_NUZLOCKE
    .include "cartridge/FireRedSaveStandIns.inc"
    fire_red_return FR_AFTER_PREPARE                    @ where FireRed has it, before the code
    .else
    .fill 16, 1, 0                                      @ the clock's port (0xC4 to 0xC9) reads as zeros
    .endif

reset:
    ldr sp, =0x03007F00
    mov r12, #IO
    ldr r0, =0x4317                                     @ fast ROM wait states
    ldr r1, =IO + 0x204
    strh r0, [r1]
    ldr r0, =0x1040                                     @ mode 0, objects on: the backdrop and the
    strh r0, [r12]                                      @ player's figure
    ldr r0, =0x05000000
    ldr r1, =0x2A4A                                     @ backdrop: a muted green field
    strh r1, [r0]
    bl reading_setup

    ldr r0, =VARS                                       @ clear the work RAM the game state lives in
    mov r1, #0x1500
    bl clear_bytes
    ldr r0, =SPRITES
    ldr r1, =STORAGE + STORAGE_BYTES - SPRITES
    bl clear_bytes

    ldr r11, =VARS
    ldr r0, =0x444C5257                                 @ "WRLD"
    str r0, [r11, #V_MAGIC]
    ldr r0, =SAVE_BLOCK1_PTR
    ldr r1, =SAVE_BLOCK1
    str r1, [r0]
    ldr r1, =SAVE_BLOCK2
    str r1, [r0, #4]
    ldr r0, =STORAGE_PTR
    ldr r1, =STORAGE
    str r1, [r0]
    ldr r0, =FIRERED_SAVE_BLOCK1_PTR                    @ and where FireRed points to its save blocks
    ldr r1, =SAVE_BLOCK1
    str r1, [r0]
    ldr r1, =SAVE_BLOCK2
    str r1, [r0, #4]
    ldr r0, =SCRIPT_CONTEXT_STATUS
    mov r1, #2
    strb r1, [r0]
    ldr r0, =SAVE_FILE_STATUS
    mov r1, #1
    strh r1, [r0]
    ldr r0, =START_MENU_WINDOW
    mov r1, #0xFF
    strb r1, [r0]

    ldr r0, =SAVE_BLOCK2                                @ the trainer
    ldr r1, =trainer
    mov r2, #14
    bl copy_bytes
    ldr r0, =SAVE_BLOCK1 + 4                            @ the map: its group, then its number
    ldr r1, =MAP_ID
    strh r1, [r0]
    ldr r0, =MAP_HEADER
    ldr r1, =MAP_HEADER_ROM
    mov r2, #28
    bl copy_bytes
    ldr r1, =party
    bl put_party
    .ifndef WORLD_NUZLOCKE
    bl put_belongings
    .endif
    ldr r0, =START_MENU_ORDER
    ldr r1, =start_menu_order
    mov r2, #MENU_ITEMS
    bl copy_bytes
    ldr r0, =PALETTE_UNFADED + 0x200                    @ sprite palette 0: the person's
    ldr r1, =0x080470C0
    mov r2, #32
    bl copy_bytes
    ldr r0, =PALETTE_FADED + 0x200
    ldr r1, =0x080470C0
    mov r2, #32
    bl copy_bytes
    ldr r0, =0x05000200                                 @ and the hardware's, for the figure drawn
    ldr r1, =0x080470C0
    mov r2, #32
    bl copy_words
    ldr r0, =0x07000000                                 @ every sprite hidden until one is drawn
    mov r1, #0x0200
    mov r2, #128
1:  strh r1, [r0], #8
    subs r2, r2, #1
    bne 1b

    ldr r0, =SPRITES                                    @ the player's sprite: in use, priority 2,
    mov r1, #0x8000                                     @ 16 x 32 at the centre of the picture where
    strh r1, [r0]                                       @ the camera keeps the player
    strh r1, [r0, #2]
    mov r1, #0x08
    strb r1, [r0, #5]
    mov r1, #120
    strh r1, [r0, #32]
    mov r1, #104
    strh r1, [r0, #34]
    mov r1, #-8 & 0xFF
    strb r1, [r0, #40]
    mov r1, #-16 & 0xFF
    strb r1, [r0, #41]
    mov r1, #1
    strb r1, [r0, #62]
    ldr r0, =PLAYER_AVATAR
    mov r1, #0
    strb r1, [r0, #4]                                   @ sprite id
    strb r1, [r0, #5]                                   @ object event id
    ldr r0, =OBJECT_EVENTS
    mov r1, #1
    strb r1, [r0]                                       @ active
    strb r1, [r0, #2]                                   @ the player's object
    mov r1, #8
    strb r1, [r0, #5]                                   @ graphics id: the person
    mov r1, #0xFF
    strb r1, [r0, #8]                                   @ local id of the player
    mov r1, #SOUTH
    strb r1, [r0, #24]
    bl load_save                                        @ a saved game continues where it was saved
    mov r4, r0                                          @ r4: whether a save was loaded
    ldr r2, =SAVE_BLOCK1
    cmp r0, #0
    moveq r0, #START_X
    moveq r1, #START_Y
    ldrshne r0, [r2]
    ldrshne r1, [r2, #2]
    bl place_player
    bl place_player                                     @ previous coordinates too
    .ifdef WORLD_NUZLOCKE
    bl nuzlocke_setup
    .endif
    cmp r4, #0                                          @ the reset, which may take some frames, is
    blne enter_overworld                                @ done: a saved game stands in the overworld,
    ldreq r0, =MAIN                                     @ a new one begins with its introduction
    ldreq r1, =NEW_GAME_CB2
    streq r1, [r0, #MAIN_CALLBACK2]
    ldreq r0, =SAVE_FILE_STATUS                         @ with no save file yet
    moveq r1, #0
    strheq r1, [r0]

main_loop:
    mov r12, #IO
1:  ldrh r0, [r12, #0x06]                               @ leave line 159
    cmp r0, #159
    beq 1b
    .ifndef WORLD_NUZLOCKE                              @ whose party already is where FireRed keeps it
    bl mirror_party                                     @ done by line 159, as a frame ends at line 160
    .endif
2:  ldrh r0, [r12, #0x06]                               @ wait for line 159
    cmp r0, #159
    bne 2b
    bl draw_player                                      @ as the last frame left the player

    ldr r10, =MAIN
    ldr r0, [r10, #MAIN_VBLANK_COUNTER2]
    add r0, r0, #1
    str r0, [r10, #MAIN_VBLANK_COUNTER2]
    ldr r1, [r11, #V_KEYS]
    str r1, [r11, #V_PREVIOUS_KEYS]
    ldr r2, =IO + 0x130
    ldrh r0, [r2]
    mvn r0, r0
    ldr r2, =0x3FF
    and r0, r0, r2
    str r0, [r11, #V_KEYS]
    bic r9, r0, r1                                      @ r9: newly pressed keys
    strh r0, [r10, #MAIN_HELD_KEYS]
    strh r9, [r10, #MAIN_NEW_KEYS]

    ldr r0, [r10, #MAIN_CALLBACK2]                      @ the trainer is being named
    ldr r1, =NAMING_CB2
    cmp r0, r1
    bne 9f
    ldr r0, [r11, #V_NAMING_FRAMES]
    subs r0, r0, #1
    str r0, [r11, #V_NAMING_FRAMES]
    bleq set_up_new_game
    b main_loop
9:  ldr r1, =NEW_GAME_CB2                               @ the introduction runs until a key is pressed,
    cmp r0, r1                                          @ which then plays in the overworld
    bne 4f
    cmp r9, #0
    beq main_loop
    tst r9, #KEY_SELECT                                 @ Select picks the other partners
    ldrne r1, =other_party
    blne put_party
    .ifndef WORLD_NUZLOCKE                              @ whose partners are the run's own
    tst r9, #KEY_SELECT | KEY_B                         @ any key but Select and B draws them anew
    ldreq r0, =party
    bleq draw_personalities
    tst r9, #KEY_L                                      @ L names the first partner, as a player may
    ldrne r0, =PARTY + 8
    ldrne r1, =partner_nickname
    movne r2, #10
    blne copy_bytes
    tst r9, #KEY_R                                      @ R names the trainer as FireRed's new game does
    bne name_trainer
    .endif
    bl enter_overworld
4:
    .ifdef WORLD_NUZLOCKE
    bl nuzlocke_battle                                  @ the run-rules sites, and a battle's frame
    cmp r0, #0
    bne main_loop
    .endif

    ldr r0, =TASKS                                      @ the start menu's task, when it runs
    ldrb r1, [r0, #4]
    cmp r1, #0
    beq 3f
    ldr r0, [r0]
    bl call_function
    b main_loop
3:  ldr r0, =SIGN_MESSAGE                              @ the sign, while it is open
    ldrb r0, [r0]
    cmp r0, #0
    beq 5f
    bl sign_input
    b main_loop
5:  ldr r0, =LOCK_FIELD_CONTROLS
    ldrb r0, [r0]
    cmp r0, #0
    bne main_loop
    ldr r0, [r11, #V_KEYS]                              @ the soft reset, once all its keys are held
    and r0, r0, #SOFT_RESET_KEYS
    cmp r0, #SOFT_RESET_KEYS
    bne 8f
    tst r9, #SOFT_RESET_KEYS
    blne begin_new_game
    b main_loop
8:
    .ifdef WORLD_NUZLOCKE
    bl nuzlocke_field
    cmp r0, #0
    bne main_loop
    .endif
    tst r9, #KEY_START
    beq 6f
    bl open_start_menu
    b main_loop
6:  tst r9, #KEY_A
    beq 7f
    bl read_sign
    b main_loop
7:
    .ifndef WORLD_NUZLOCKE                              @ whose keys in the field are the run's
    tst r9, #KEY_R
    blne switch_first_partners
    tst r9, #KEY_R
    bne main_loop
    .endif
    bl walk
    b main_loop

@ Switches the first two party records, as SWITCH on the games' party menu does; a party of one has no
@ second to switch with, and stays as it is.
switch_first_partners:
    ldr r0, =PARTY_COUNT
    ldrb r0, [r0]
    cmp r0, #2
    bxlo lr
    ldr r0, =PARTY
    add r1, r0, #100
    mov r2, #25
1:  ldr r3, [r0]
    ldr r12, [r1]
    str r12, [r0], #4
    str r3, [r1], #4
    subs r2, r2, #1
    bne 1b
    bx lr

@ The game stands in the overworld with its save file loaded.
enter_overworld:
    ldr r0, =MAIN
    ldr r1, =OVERWORLD_CB1
    str r1, [r0]
    ldr r1, =OVERWORLD_CB2
    str r1, [r0, #MAIN_CALLBACK2]
    ldr r0, =SAVE_FILE_STATUS
    mov r1, #1
    strh r1, [r0]
    bx lr

@ The introduction ended with R: the trainer is named, its callback kept where FireRed keeps it too.
name_trainer:
    ldr r0, =MAIN
    ldr r1, =NAMING_CB2
    str r1, [r0, #MAIN_CALLBACK2]
    ldr r0, =FIRERED_CALLBACK2
    str r1, [r0]
    mov r0, #NAMING_FRAMES
    str r0, [r11, #V_NAMING_FRAMES]
    b main_loop

@ The new game's setup, as FireRed's: a new game is a different save file, its trainer id is stored
@ through the Thumb routine (again, the id save block 2 already holds), and the game plays on in the
@ overworld with its save file still empty.
set_up_new_game:
    push {lr}
    ldr r0, =MAIN
    ldr r1, =NEW_GAME_SETUP_CB2
    str r1, [r0, #MAIN_CALLBACK2]
    ldr r0, =FIRERED_CALLBACK2
    mov r1, #0
    str r1, [r0]
    ldr r0, =DIFFERENT_SAVE_FILE
    mov r1, #1
    strb r1, [r0]
    ldr r0, =new_game_trainer_id                        @ a Thumb routine: the linker sets bit 0
    mov lr, pc
    bx r0
    bl enter_overworld
    ldr r0, =SAVE_FILE_STATUS
    mov r1, #0
    strh r1, [r0]
    pop {lr}
    bx lr

@ The player resets the game and begins a new game over the saved one: the introduction runs again. The
@ game leaves the field first, as the games' reset does: the writes below outlast the frame, and a frame
@ ending among them shows the introduction, never the field with the new game's flag already set.
begin_new_game:
    push {lr}
    ldr r0, =MAIN
    ldr r1, =NEW_GAME_CB2
    str r1, [r0, #MAIN_CALLBACK2]
    ldr r0, =DIFFERENT_SAVE_FILE
    mov r1, #1
    strb r1, [r0]
    ldr r0, =SAVE_BLOCK2 + 10                           @ the trainer id, two halfwords apart
    ldr r1, =NEW_TRAINER_ID
    strh r1, [r0]
    lsr r1, r1, #16
    strh r1, [r0, #2]
    ldr r1, =party
    bl put_party
    .ifndef WORLD_NUZLOCKE
    bl put_belongings
    .endif
    mov r0, #START_X
    mov r1, #START_Y
    bl place_player
    mov r0, #START_X
    mov r1, #START_Y
    bl place_player                                     @ previous coordinates too
    ldr r0, =OBJECT_EVENTS
    mov r1, #SOUTH
    strb r1, [r0, #24]
    pop {lr}
    bx lr

@ Calls the function named r0 (bit 0 set) with the keys in r9. Functions may use r0-r3 and r12.
call_function:
    bic r0, r0, #1
    bx r0

@ Turns or steps by the direction newly pressed in r9. A step made on an earlier frame is over: the player
@ stands still on its tile, its previous coordinates caught up with its current ones, as in the games.
walk:
    push {lr}
    ldr r3, =OBJECT_EVENTS
    ldr r12, [r3, #16]
    str r12, [r3, #20]
    ldr r0, =SAVE_BLOCK1
    ldrsh r1, [r0]                                      @ r1, r2: the tile
    ldrsh r2, [r0, #2]
    tst r9, #KEY_DOWN
    movne r0, #SOUTH
    bne 1f
    tst r9, #KEY_UP
    movne r0, #NORTH
    bne 1f
    tst r9, #KEY_LEFT
    movne r0, #WEST
    bne 1f
    tst r9, #KEY_RIGHT
    movne r0, #EAST
    beq 9f
1:  ldrb r12, [r3, #24]
    and r12, r12, #0x0F
    cmp r12, r0
    strbne r0, [r3, #24]                                @ a turn
    bne 9f
    cmp r0, #SOUTH
    addeq r2, r2, #1
    cmp r0, #NORTH
    subeq r2, r2, #1
    cmp r0, #WEST
    subeq r1, r1, #1
    cmp r0, #EAST
    addeq r1, r1, #1
    cmp r1, #MAP_WIDTH                                  @ unsigned: -1 is out too
    cmplo r2, #MAP_HEIGHT
    bhs 9f
    mov r0, r1
    mov r1, r2
    bl place_player
9:  pop {lr}
    bx lr

@ Puts the player on tile (r0, r1): save block 1, and the object event whose current coordinates
@ become its previous ones, and the map section of its row.
place_player:
    ldr r2, =SAVE_BLOCK1
    strh r0, [r2]
    strh r1, [r2, #2]
    ldr r2, =OBJECT_EVENTS
    ldr r3, [r2, #16]
    str r3, [r2, #20]
    add r3, r0, #MAP_OFFSET
    strh r3, [r2, #16]
    add r3, r1, #MAP_OFFSET
    strh r3, [r2, #18]
    b place_map_section

open_start_menu:
    ldr r0, =START_MENU_WINDOW
    mov r1, #0
    strb r1, [r0]
    strb r1, [r0, #START_MENU_CURSOR - START_MENU_WINDOW]
    mov r1, #MENU_ITEMS
    strb r1, [r0, #START_MENU_COUNT - START_MENU_WINDOW]
    ldr r0, =LOCK_FIELD_CONTROLS
    mov r1, #1
    strb r1, [r0]
    ldr r1, =function_build_start_menu + 1
    mov r2, #0
    b set_menu_task

@ Task 0 runs function r1 with data[0] = r2.
set_menu_task:
    ldr r0, =TASKS
    str r1, [r0]
    strh r2, [r0, #8]
    mov r1, #1
    strb r1, [r0, #4]
    bx lr

@ Closes the dialog and the menu and frees the field.
close_start_menu:
    ldr r0, =START_MENU_WINDOW
    mov r1, #0xFF
    strb r1, [r0]
    mov r1, #0
    ldr r0, =LOCK_FIELD_CONTROLS
    strb r1, [r0]
    ldr r0, =TASKS
    str r1, [r0]
    strb r1, [r0, #4]
    strh r1, [r0, #8]
    ldr r0, =START_MENU_CALLBACK
    str r1, [r0]
    ldr r0, =SAVE_DIALOG_STEP
    str r1, [r0]
    bx lr

@ The menu's first task: the menu is drawn, its input task waits on the menu callback (data[0] = 1).
build_start_menu:
    ldr r1, =function_menu_input + 1
    ldr r0, =START_MENU_CALLBACK
    str r1, [r0]
    ldr r1, =function_start_menu_task + 1
    mov r2, #1
    b set_menu_task

start_menu_task:
    ldr r0, =START_MENU_CALLBACK
    ldr r0, [r0]
    b call_function

set_menu_callback:
    ldr r0, =START_MENU_CALLBACK
    str r1, [r0]
    bx lr

set_dialog_step:
    ldr r0, =SAVE_DIALOG_STEP
    str r1, [r0]
    bx lr

@ The menu callback while the menu waits for keys.
menu_input:
    ldr r0, =START_MENU_CURSOR
    ldrb r1, [r0]
    tst r9, #KEY_DOWN
    beq 1f
    add r1, r1, #1
    cmp r1, #MENU_ITEMS
    movhs r1, #0
    strb r1, [r0]
    bx lr
1:  tst r9, #KEY_UP
    beq 2f
    subs r1, r1, #1
    movlo r1, #MENU_ITEMS - 1
    strb r1, [r0]
    bx lr
2:  tst r9, #KEY_B | KEY_START
    bne close_start_menu
    tst r9, #KEY_A
    bxeq lr
    ldr r0, =START_MENU_ORDER
    ldrb r1, [r0, r1]
    cmp r1, #MENU_EXIT
    beq close_start_menu
    cmp r1, #MENU_SAVE
    bxne lr
    ldr r1, =function_save_chosen + 1
    b set_menu_callback

save_chosen:
    ldr r1, =function_save_starting + 1
    b set_menu_callback

save_starting:
    ldr r1, =function_print_ask_save + 1
    ldr r0, =SAVE_DIALOG_STEP
    str r1, [r0]
    ldr r1, =function_save_running + 1
    b set_menu_callback

save_running:
    ldr r0, =SAVE_DIALOG_STEP
    ldr r0, [r0]
    b call_function

@ The dialog's steps.
print_ask_save:
    ldr r1, =function_ask_save_yes_no + 1
    mov r2, #PROMPT_FRAMES
    b print_message

ask_save_yes_no:
    ldr r1, =function_ask_save_answer + 1
    b show_yes_no

ask_save_answer:
    ldr r1, =function_print_ask_overwrite + 1
    b answer_yes_no

print_ask_overwrite:
    ldr r1, =function_overwrite_yes_no + 1
    mov r2, #PROMPT_FRAMES
    b print_message

overwrite_yes_no:
    ldr r1, =function_overwrite_answer + 1
    b show_yes_no

overwrite_answer:
    ldr r1, =function_print_saving + 1
    b answer_yes_no

print_saving:
    ldr r1, =function_do_save + 1
    mov r2, #PROMPT_FRAMES
    b print_message

do_save:
    push {lr}
    bl save_game
    ldr r0, =SAVE_ATTEMPT_STATUS
    mov r1, #1
    strh r1, [r0]
    pop {lr}
    ldr r1, =function_print_result + 1
    b set_dialog_step

print_result:
    ldr r1, =function_return_success + 1
    mov r2, #RESULT_FRAMES
    b print_message

return_success:
    b close_start_menu

@ One frame of a message that prints over r2 frames, after which the dialog goes on to step r1.
print_message:
    ldr r0, =TEXT_PRINTER
    ldrb r3, [r0, #27]
    cmp r3, #0
    moveq r3, #1
    strbeq r3, [r0, #27]
    streq r2, [r11, #V_MESSAGE_FRAMES]
    bxeq lr
    ldr r2, [r11, #V_MESSAGE_FRAMES]
    subs r2, r2, #1
    str r2, [r11, #V_MESSAGE_FRAMES]
    bxne lr
    strb r2, [r0, #27]
    b set_dialog_step

@ Shows a question's YES and NO with the cursor on YES; its answer is step r1.
show_yes_no:
    ldr r0, =YES_NO_CURSOR
    mov r2, #0
    strb r2, [r0]
    b set_dialog_step

@ One frame of a question: YES goes on to step r1, NO closes the menu.
answer_yes_no:
    ldr r0, =YES_NO_CURSOR
    tst r9, #KEY_UP
    movne r2, #0
    strbne r2, [r0]
    tst r9, #KEY_DOWN
    movne r2, #1
    strbne r2, [r0]
    tst r9, #KEY_B
    bne close_start_menu
    tst r9, #KEY_A
    bxeq lr
    ldrb r2, [r0]
    cmp r2, #0
    bne close_start_menu
    b set_dialog_step

@ Copies the party into save block 1 and writes the next save.
save_game:
    push {lr}
    ldr r0, =SAVE_BLOCK1 + 0x34
    bl take_party
    ldr r2, =SAVE_COUNTER
    ldr r0, [r2]
    add r0, r0, #1
    str r0, [r2]
    ldr r1, =save_sections
    bl gen3_write_sections
    ldr r0, =DIFFERENT_SAVE_FILE                        @ the saved file is the game's own now
    mov r1, #0
    strb r1, [r0]
    ldr r0, =SAVE_FILE_STATUS
    mov r1, #1
    strh r1, [r0]
    pop {lr}
    bx lr

@ Loads the newest save the flash holds, as a game continues it: each section back where it is saved from,
@ the save counter, and the party of save block 1. Returns r0 = 1 when a save was loaded, else 0.
load_save:
    push {r4-r9, lr}
    mvn r4, #0                                          @ r4: the newest slot's first sector, none
    mov r5, #0                                          @ r5: its counter
    mov r6, #0                                          @ r6: the slot looked at
1:  add r0, r6, #0xF00
    add r0, r0, #0xF8
    bl flash_word
    ldr r1, =GEN3_SIGNATURE
    cmp r0, r1
    bne 2f
    add r0, r6, #0xF00
    add r0, r0, #0xFC
    bl flash_word
    cmn r4, #1
    beq 3f
    cmp r0, r5
    bls 2f
3:  mov r4, r6
    mov r5, r0
2:  cmp r6, #0
    moveq r6, #0xE000                                   @ slot 1 starts at sector 14
    beq 1b
    mov r0, #0
    cmn r4, #1
    beq 9f
    ldr r7, =save_sections
    mov r8, #0                                          @ r8: section
4:  ldr r9, [r7, r8, lsl #2]
    add r0, r4, r8, lsl #12
    bl gen3_flash_select
    ldr r2, =GEN3_SECTION_SIZE
5:  ldrb r1, [r0], #1
    strb r1, [r9], #1
    subs r2, r2, #1
    bne 5b
    add r8, r8, #1
    cmp r8, #14
    blo 4b
    ldr r0, =SAVE_COUNTER
    str r5, [r0]
    ldr r1, =SAVE_BLOCK1 + 0x34
    bl put_party
    mov r0, #1
9:  pop {r4-r9, lr}
    bx lr

@ The little-endian word at flash offset r0, in r0. Uses r0-r3.
flash_word:
    push {lr}
    bl gen3_flash_select
    ldrb r1, [r0]
    ldrb r2, [r0, #1]
    orr r1, r1, r2, lsl #8
    ldrb r2, [r0, #2]
    orr r1, r1, r2, lsl #16
    ldrb r2, [r0, #3]
    orr r0, r1, r2, lsl #24
    pop {lr}
    bx lr

@ Puts the party r1 holds as save block 1 holds it (the count in the first of four bytes, then six
@ records) in the party. Uses r0-r3.
put_party:
    push {r1, lr}
    ldr r0, =PARTY_COUNT
    mov r2, #1
    bl copy_bytes
    pop {r1}
    add r1, r1, #4
    ldr r0, =PARTY
    mov r2, #600
    pop {lr}
    b copy_bytes

    .ifndef WORLD_NUZLOCKE
@ A new game's belongings, all others empty: 3000, three Potions in the items pocket and five Poke Balls in
@ the balls pocket (the second region's: 500, and nothing in the bag), each quantity and the money
@ exclusive-or the key of save block 2. Uses r0-r3.
put_belongings:
    push {lr}
    ldr r0, =SAVE_BLOCK1 + BELONGINGS
    ldr r1, =BELONGINGS_BYTES
    bl clear_bytes
    ldr r3, =SAVE_BLOCK2 + ENCRYPTION_KEY
    ldr r3, [r3]                                        @ r3: the key
    ldr r0, =SAVE_BLOCK1 + BELONGINGS
    ldr r1, =NEW_GAME_MONEY
    eor r1, r1, r3
    str r1, [r0]
    .ifndef WORLD_SECOND_REGION
    ldr r0, =SAVE_BLOCK1 + ITEMS_POCKET
    mov r1, #ITEM_POTION
    mov r2, #3
    bl put_bag_slot
    ldr r0, =SAVE_BLOCK1 + BALLS_POCKET
    mov r1, #ITEM_POKE_BALL
    mov r2, #5
    bl put_bag_slot
    .endif
    pop {lr}
    bx lr

    .ifndef WORLD_SECOND_REGION
@ Stores item r1 in quantity r2 (exclusive-or the key in r3) into the bag slot at r0.
put_bag_slot:
    eor r2, r2, r3
    strh r1, [r0]
    strh r2, [r0, #2]
    bx lr
    .endif

@ Gives the new game's two partners (the records of the party at r0, whose personalities are multiples of
@ 24) personalities of their own, drawn from the frame the introduction ended on and the date and time the
@ cartridge's clock reads then, so that two new games hold two different individuals. A record that is not the partner's (a party put in by other means) stays as
@ it is. Each new personality is a multiple of 24 too, which keeps the order of the substructures, and the
@ data words are encrypted again under the new key: the old and the new personality exclusive-or'd, as the
@ trainer id stays. The checksum covers the plain data, which stays. Uses r0-r3.
draw_personalities:
    push {r4-r7, lr}
    add r7, r0, #4                                      @ r7: the partner's record
    ldr r0, =MAIN
    ldr r4, [r0, #MAIN_VBLANK_COUNTER2]                 @ r4: the drawing's state
    bl read_clock
    add r4, r4, r0
    ldr r5, =PARTY                                      @ r5: the record
    mov r6, #2
1:  ldr r1, =1103515245                                 @ the state steps as C's rand does
    ldr r2, =12345
    mla r4, r1, r4, r2
    ldr r1, [r5]
    ldr r0, [r7]
    cmp r0, r1
    bne 3f
    lsr r0, r4, #5                                      @ 27 bits, times 24
    add r0, r0, r0, lsl #1
    lsl r0, r0, #3
    eor r2, r1, r0                                      @ r2: old key ^ new key
    str r0, [r5]
    add r3, r5, #32                                     @ the 12 data words
    mov r1, #12
2:  ldr r0, [r3]
    eor r0, r0, r2
    str r0, [r3], #4
    subs r1, r1, #1
    bne 2b
3:  add r5, r5, #100
    add r7, r7, #100
    subs r6, r6, #1
    bne 1b
    pop {r4-r7, lr}
    bx lr

@ Reads the date and time from the clock chip behind the cartridge's port, as the games with a clock read
@ theirs, and gives their seven bytes folded into r0: 0 when no chip answers, as the port then reads as the
@ ROM's zeros. The clock's edge before the data line turns keeps each of the chip's bits on its own clock
@ pulse. Uses r0-r3.
read_clock:
    push {r4, lr}
    ldr r1, =CLOCK_PORT
    mov r0, #1
    strh r0, [r1, #4]                                   @ the port reads back
    mov r0, #7
    strh r0, [r1, #2]                                   @ clock, data and select driven
    mov r0, #1
    strh r0, [r1]                                       @ clock high, the chip not selected
    mov r0, #5
    strh r0, [r1]                                       @ selected: a transfer begins
    mov r2, #CLOCK_READ_DATE_TIME
    mov r3, #8
1:  and r0, r2, #0x80                                   @ the command, highest bit first
    lsr r0, r0, #6
    orr r0, r0, #4
    strh r0, [r1]                                       @ the bit with the clock low
    orr r0, r0, #1
    strh r0, [r1]                                       @ the clock high takes it
    lsl r2, r2, #1
    subs r3, r3, #1
    bne 1b
    mov r0, #4
    strh r0, [r1]
    mov r0, #5
    strh r0, [r1, #2]                                   @ the data line the chip's
    mov r4, #0                                          @ r4: the fold
    mov r2, #0                                          @ r2: the byte read so far
    mov r3, #56                                         @ seven bytes, lowest bit first
2:  mov r0, #4
    strh r0, [r1]
    mov r0, #5
    strh r0, [r1]
    ldrh r0, [r1]
    and r0, r0, #2
    lsr r2, r2, #1
    orr r2, r2, r0, lsl #6
    subs r3, r3, #1
    tst r3, #7
    bne 2b
    and r2, r2, #0xFF                                   @ a byte: folded in as the state steps
    add r4, r4, r2
    ldr r0, =1103515245
    mul r4, r0, r4
    cmp r3, #0
    bne 2b
    mov r0, #1
    strh r0, [r1]                                       @ not selected: the transfer ends
    mov r0, #0
    strh r0, [r1, #4]                                   @ the port reads as the ROM again
    mov r0, r4
    pop {r4, lr}
    bx lr
    .endif

@ Copies the party to r0 as save block 1 holds it. Uses r0-r3.
take_party:
    push {r0, lr}
    ldr r1, =PARTY_COUNT
    mov r2, #1
    bl copy_bytes
    pop {r0}
    add r0, r0, #4
    ldr r1, =PARTY
    mov r2, #600
    pop {lr}
    b copy_bytes

    .ifndef WORLD_NUZLOCKE
@ Copies the party's count and records to where FireRed keeps them, which readers of a running FireRed
@ game's inventory read. Uses r0-r3.
mirror_party:
    push {lr}
    ldr r0, =PARTY_COUNT
    ldrb r1, [r0]
    ldr r0, =FIRERED_PARTY_COUNT
    strb r1, [r0]
    ldr r0, =FIRERED_PARTY
    ldr r1, =PARTY
    ldr r2, =600
    bl copy_bytes
    pop {lr}
    bx lr
    .endif

    .ifndef WORLD_NUZLOCKE
@ The name L gives the first partner: "SPARKY". A nickname lies outside the record's checksummed data.
partner_nickname:
    .byte 0xCD, 0xCA, 0xBB, 0xCC, 0xC5, 0xD3, 0xFF, 0xFF, 0xFF, 0xFF
    .align 2
    .endif

@ The player's own figure, as the games draw theirs: the person's frame (WorldTables.inc) as sprite 0,
@ where the player's sprite record places it, standing on the tile the camera keeps the player on (whose
@ top-left is (112, 104) of the picture, so the figure's is (112, 88)), with eyes that show the way it
@ faces: both facing south, the one on that side facing west or east, none facing north (its back).
@ Hidden while the game is not in the overworld. Uses r0-r3 and r12.
draw_player:
    push {lr}
    ldr r0, =FIGURE
    ldr r1, =person_frame
    mov r2, #FIGURE_BYTES
    bl copy_bytes
    ldr r0, =FIGURE
    ldr r3, =OBJECT_EVENTS
    ldrb r3, [r3, #24]
    and r3, r3, #0x0F
    sub r3, r3, #SOUTH
    cmp r3, #4                                          @ unsigned: a facing of none has no eyes
    bhs 3f
    ldr r1, =eye_pixels
    add r1, r1, r3, lsl #2
    mov r12, #2
1:  ldrb r2, [r1], #1                                   @ the byte of the figure
    ldrb r3, [r1], #1                                   @ its half: 0x0F, 0xF0, or 0 for no eye
    cmp r3, #0
    beq 2f
    ldrb lr, [r0, r2]
    bic lr, lr, r3
    and r3, r3, #0x11                                   @ colour 1, the outline's, in that half
    orr lr, lr, r3
    strb lr, [r0, r2]
2:  subs r12, r12, #1
    bne 1b
3:
    ldr r0, =0x06010000                                 @ sprite tiles from 0
    ldr r1, =FIGURE
    mov r2, #FIGURE_BYTES
    bl copy_words
    ldr r0, =0x07000000
    ldr r1, =MAIN
    ldr r1, [r1, #MAIN_CALLBACK2]
    ldr r2, =OVERWORLD_CB2
    cmp r1, r2
    ldreq r1, =0x8000 | 88                              @ tall, its top at line 88
    movne r1, #0x0200                                   @ hidden
    strh r1, [r0]
    ldr r1, =0x8000 | 112                               @ 16 x 32, its left at 112
    strh r1, [r0, #2]
    mov r1, #0x0800                                     @ tile 0, priority 2, palette 0
    strh r1, [r0, #4]
    pop {lr}
    bx lr

@ Each facing's eyes, from south: two pixels of the figure's row 11 (4-bit pixels in tiles of 8 x 8, two
@ tiles wide), each as its byte and the half of it, 0 for none: south x 6 and 9, north none (its back),
@ west x 5, east x 10.
eye_pixels:
    .byte 79, 0x0F, 108, 0xF0
    .byte 0, 0, 0, 0
    .byte 78, 0xF0, 0, 0
    .byte 109, 0x0F, 0, 0
    .align 2

@ Copies r2 bytes (a multiple of 4) from r1 to r0 a word at a time, as video memory takes them. Uses r0-r3.
copy_words:
    ldr r3, [r1], #4
    str r3, [r0], #4
    subs r2, r2, #4
    bne copy_words
    bx lr

@ Copies r2 bytes from r1 to r0. Uses r0-r3.
copy_bytes:
    ldrb r3, [r1], #1
    strb r3, [r0], #1
    subs r2, r2, #1
    bne copy_bytes
    bx lr

@ Clears r1 bytes (a multiple of 4) from r0. Uses r0-r2.
clear_bytes:
    mov r2, #0
1:  str r2, [r0], #4
    subs r1, r1, #4
    bne 1b
    bx lr

    .ltorg

@ Where each section of a save is copied from.
save_sections:
    .word SAVE_BLOCK2
    .word SAVE_BLOCK1, SAVE_BLOCK1 + 3968, SAVE_BLOCK1 + 2 * 3968, SAVE_BLOCK1 + 3 * 3968
    .set storage_section, 0
    .rept 9
    .word STORAGE + storage_section * 3968
    .set storage_section, storage_section + 1
    .endr
@ The words of each section's payload, as FireRed's: its checksum covers them.
    .word 3876 / 4, 3968 / 4, 3968 / 4, 3968 / 4, 3816 / 4
    .rept 8
    .word 3968 / 4
    .endr
    .word 2000 / 4

start_menu_order:
    .byte 0, 1, 2, 3, MENU_SAVE, 5, MENU_EXIT

@ Save block 2's first 14 bytes: the name "ASH", gender 0, the trainer id.
trainer:
    .byte 0xBB, 0xCD, 0xC2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF
    .byte 0, 0
    .word 0xD4313039
    .align 2

@ A party record in the third-generation layout (100 bytes). The personality is a multiple of 24, so the
@ substructures lie in the order growth, attacks, effort, miscellaneous; each data word is stored
@ exclusive-or personality ^ trainer id, and the checksum is the sum of the plain data's halfwords.
    .macro party_mon personality, otid, species, level, move1, move2, hp, atk, def, spe, spa, spd, nick:vararg
    .set key, (\personality) ^ (\otid)
    .set w0, \species
    .set w1, \level * \level * \level
    .set w2, 70 << 8                                    @ friendship
    .set w3, \move1 | (\move2 << 16)
    .set w4, 0
    .set w5, 30 | (30 << 8)                             @ power points
    .set w9, (5 | (4 << 7) | (4 << 11)) << 16           @ met at level 5 in FireRed, in a ball
    .set w10, 15 | (15 << 5) | (15 << 10) | (15 << 15) | (15 << 20) | (15 << 25)
    .set sum, 0
    .irp w, w0, w1, w2, w3, w4, w5, w9, w10
    .set sum, sum + (\w & 0xFFFF) + ((\w >> 16) & 0xFFFF)
    .endr
    .word \personality, \otid
    .byte \nick
    .byte 2, 0x02                                       @ language, has a species
    .byte 0xBB, 0xCD, 0xC2, 0xFF, 0xFF, 0xFF, 0xFF      @ original trainer "ASH"
    .byte 0
    .hword sum & 0xFFFF, 0
    .irp w, w0, w1, w2, w3, w4, w5
    .word \w ^ key
    .endr
    .word key, key, key                                 @ no effort values
    .word w9 ^ key, w10 ^ key, key                      @ no ribbons
    .word 0                                             @ status
    .byte \level, 0xFF
    .hword \hp
    .hword \hp, \atk, \def, \spe, \spa, \spd
    .endm

party:
    .word 2
    party_mon 24000, 0xD4313039, 25, 10, 84, 45, 29, 17, 12, 22, 15, 16, 0xCA, 0xC3, 0xC5, 0xBB, 0xBD, 0xC2, 0xCF, 0xFF, 0xFF, 0xFF
    party_mon 120000, 0xD4313039, 1, 8, 33, 45, 26, 14, 14, 13, 17, 17, 0xBC, 0xCF, 0xC6, 0xBC, 0xBB, 0xCD, 0xBB, 0xCF, 0xCC, 0xFF
    .fill 4 * 100, 1, 0

other_party:
    .word 2
    party_mon 48000, 0xD4313039, 7, 9, 33, 39, 27, 14, 17, 13, 14, 17, 0xCD, 0xCB, 0xCF, 0xC3, 0xCC, 0xCE, 0xC6, 0xBF, 0xFF, 0xFF
    party_mon 96000, 0xD4313039, 4, 9, 10, 45, 26, 15, 13, 17, 15, 14, 0xBD, 0xC2, 0xBB, 0xCC, 0xC7, 0xBB, 0xC8, 0xBE, 0xBF, 0xCC
    .fill 4 * 100, 1, 0

    .ifdef WORLD_NUZLOCKE
    .include "cartridge/WorldNuzlocke.inc"
    .endif

    .include "cartridge/Gen3Save.inc"

    .ifdef WORLD_NUZLOCKE
    .include "cartridge/RunRulesSites.inc"
    .include "cartridge/RandomizerTables.inc"
    .endif

@ The functions the tasks, the menu callback and the dialog step name, at fixed addresses
@ (WorldCartridge.hpp), after the randomizer's tables: entry i is 0x08046800 + 4 * i.
    .org 0x46800
function_build_start_menu: b build_start_menu
function_start_menu_task: b start_menu_task
function_menu_input: b menu_input
function_save_chosen: b save_chosen
function_save_starting: b save_starting
function_save_running: b save_running
function_print_ask_save: b print_ask_save
function_ask_save_yes_no: b ask_save_yes_no
function_ask_save_answer: b ask_save_answer
function_print_ask_overwrite: b print_ask_overwrite
function_overwrite_yes_no: b overwrite_yes_no
function_overwrite_answer: b overwrite_answer
function_print_saving: b print_saving
function_do_save: b do_save
function_print_result: b print_result
function_return_success: b return_success

@ The new game's store of its trainer id (WorldCartridge.hpp names both addresses).
    .org 0x46900
    .thumb
    .thumb_func
trainer_id_store:                                       @ r0 at r1, one byte store every 4 bytes
    strb r0, [r1]
    lsrs r2, r0, #8
    strb r2, [r1, #1]
    lsrs r2, r0, #16
    strb r2, [r1, #2]
    lsrs r2, r0, #24
    strb r2, [r1, #3]
    bx lr

    .org 0x46920
    .thumb_func
new_game_trainer_id:                                    @ the id at save block 2 + 10, two halfwords
    push {lr}
    ldr r1, =SAVE_BLOCK2_PTR
    ldr r1, [r1]
    adds r1, #10
    ldrh r0, [r1]
    ldrh r2, [r1, #2]
    lsls r2, r2, #16
    orrs r0, r2
    bl trainer_id_store                                 @ the call site (0x08046930)
    pop {r0}
    bx r0
    .ltorg
    .arm

    .include "cartridge/WorldTables.inc"

@ Species names as the third-generation games keep them: 11 bytes each, by species id, for the ids the
@ party holds and the trade tests' parties hold; every other id is named "?".
    .org 0x4A000
species_names:
    .set species, 0
    .rept SPECIES_NAMES
    .if species == 1
    .byte 0xBC, 0xCF, 0xC6, 0xBC, 0xBB, 0xCD, 0xBB, 0xCF, 0xCC, 0xFF, 0xFF   @ BULBASAUR
    .elseif species == 4
    .byte 0xBD, 0xC2, 0xBB, 0xCC, 0xC7, 0xBB, 0xC8, 0xBE, 0xBF, 0xCC, 0xFF   @ CHARMANDER
    .elseif species == 7
    .byte 0xCD, 0xCB, 0xCF, 0xC3, 0xCC, 0xCE, 0xC6, 0xBF, 0xFF, 0xFF, 0xFF   @ SQUIRTLE
    .elseif species == 25
    .byte 0xCA, 0xC3, 0xC5, 0xBB, 0xBD, 0xC2, 0xCF, 0xFF, 0xFF, 0xFF, 0xFF   @ PIKACHU
    .else
    .byte 0xAC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF
    .endif
    .set species, species + 1
    .endr

    .include "cartridge/WorldReading.inc"

    .ifndef WORLD_NUZLOCKE
@ Move names as the third-generation games keep them: 13 bytes each, by move id, for the moves the partners
@ know; every other id is left blank.
    .org 0x60000
move_names:
    .set move, 0
    .rept MOVE_NAMES
    .if move == 10
    .byte 0xCD, 0xBD, 0xCC, 0xBB, 0xCE, 0xBD, 0xC2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF     @ SCRATCH
    .elseif move == 28
    .byte 0xCD, 0xBB, 0xC8, 0xBE, 0xAE, 0xBB, 0xCE, 0xCE, 0xBB, 0xBD, 0xC5, 0xFF, 0xFF     @ SAND-ATTACK
    .elseif move == 33
    .byte 0xCE, 0xBB, 0xBD, 0xC5, 0xC6, 0xBF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF     @ TACKLE
    .elseif move == 39
    .byte 0xCE, 0xBB, 0xC3, 0xC6, 0x00, 0xD1, 0xC2, 0xC3, 0xCA, 0xFF, 0xFF, 0xFF, 0xFF     @ TAIL WHIP
    .elseif move == 45
    .byte 0xC1, 0xCC, 0xC9, 0xD1, 0xC6, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF     @ GROWL
    .elseif move == 84
    .byte 0xCE, 0xC2, 0xCF, 0xC8, 0xBE, 0xBF, 0xCC, 0xCD, 0xC2, 0xC9, 0xBD, 0xC5, 0xFF     @ THUNDERSHOCK
    .else
    .fill 13, 1, 0xFF
    .endif
    .set move, move + 1
    .endr

@ Item names as FireRed keeps its items: a record of 44 bytes each by item id, its name in the first 14; the
@ ids a new game's bag holds are named, every other id is left blank.
    .org 0x61000
item_names:
    .set item, 0
    .rept ITEM_NAMES
    .if item == ITEM_POKE_BALL
    .byte 0xCA, 0xC9, 0xC5, 0x1B, 0x00, 0xBC, 0xBB, 0xC6, 0xC6, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF   @ POKé BALL
    .elseif item == ITEM_POTION
    .byte 0xCA, 0xC9, 0xCE, 0xC3, 0xC9, 0xC8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF   @ POTION
    .else
    .fill 14, 1, 0xFF
    .endif
    .fill 30, 1, 0
    .set item, item + 1
    .endr
    .endif

    .ifdef WORLD_NUZLOCKE
    fire_red_return FR_BEFORE_SAVE
    .include "cartridge/SaveRebuildRoutines.inc"
    fire_red_veneer FR_FULL_SAVE, rebuild_full_save
    fire_red_veneer FR_ENEMY_BACK, rebuild_note_enemy
    fire_red_veneer FR_ENEMY_FINISH, rebuild_note_finish
    fire_red_return FR_PREPARE_SAVE, 0
    .balign 0x200000, 0xFF                              @ blank up to 2 MiB
    .endif
